"""The formats Pillow writes for us, with every option fixed so the bytes stay the same."""

import io


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=False)
    return buf.getvalue()


def jpeg_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=88, progressive=False, optimize=False, subsampling="4:2:0")
    return buf.getvalue()
