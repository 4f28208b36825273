"""The pictures of Знатокус, drawn with Pillow and written byte by byte.

generate.py at the top of assets/ holds the table of output files and runs it.
Writers: gif (with its LZW coder), ico, palette, pillow_files (PNG and JPEG).
Pictures: icon, computer, side, toolbox (its tools in tools), photo (a package).
"""
