#pragma once

#include <QString>

namespace znatokus {

// What a screen reader reads of a notice besides its text; empty: nothing.
struct NoticeReading
{
    QString description;       // the box's own
    QString buttonDescription; // the focused OK button's, read with the box
};

} // namespace znatokus
