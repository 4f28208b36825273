"""What the program shows the desktop, written out from what a pupil sees, not from its code."""

TITLE = "Знатокус        9 класс"
NOTICE_TITLE = "Внимание!"
# The client area's place and size on a 1024x768 screen under openbox.
CLIENT_X, CLIENT_Y, CLIENT_W, CLIENT_H = 111, 109, 735, 421
CLIENT = (CLIENT_X, CLIENT_Y, CLIENT_W, CLIENT_H)
