"""The pictures of Знатокус, drawn with Pillow and written byte by byte.

generate.py at the top of assets/ holds the table of output files and runs it.
Writers: gif (with its LZW coder), ico, palette (shared by both), pillow_files (PNG, JPEG),
manifest (generated.json). Pictures: icon, computer, side, toolbox (its tools in tools),
photo (a package, one module per part of the landscape); all but the icon at scale 1 and 2. Shared:
chrome (3D edges of window controls), colour, fonts, grid (drawing at a finer scale).
"""
