#pragma once

class QWidget;

namespace znatokus {

// Keeps a top-level window off the task bar. Call after winId() and before show().
void KeepOffTaskbar(QWidget &window);

} // namespace znatokus
