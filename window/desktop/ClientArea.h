#pragma once

// Where the window's client area lies on the desktop and how large it is. The form's measures
// are in twips, as the form designer gives them; the desktop's rules take them in pixels.

namespace znatokus {

// 15 twips make one device-independent pixel; Qt's own scaling does the rest.
constexpr int pixelsFromTwips(int twips)
{
    return twips >= 0 ? (twips + 7) / 15 : -((-twips + 7) / 15);
}

// The client area's place on screen and its size, in twips.
constexpr int ClientLeft = 1665, ClientTop = 1635, ClientWidth = 11025, ClientHeight = 6315;

} // namespace znatokus
