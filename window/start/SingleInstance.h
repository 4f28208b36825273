#pragma once

class QWidget;

namespace znatokus {

// One quiz at a time for a pupil: before the application is made, claims the quiz of this
// user on this display (this session on Windows). False when a quiz holds it already; that
// quiz has then been asked to come to the front, and this start should end, writing nothing.
bool claimTheQuiz();

// Once the window exists: brings it to the front whenever a later start asks.
void comeForwardWhenAsked(QWidget &window);

} // namespace znatokus
