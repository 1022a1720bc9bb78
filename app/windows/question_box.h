// Yes/No questions: the platform's message box with the exclamation icon. Only Yes counts.
#pragma once

#include <QString>
#include <functional>

// Asks `text` under `title`; true only when the user answers Yes.
bool AskQuestion(const QString &text, const QString &title);

// Replaces the message box (tests); an empty function puts the message box back.
void SetQuestionHandler(std::function<bool(const QString &text, const QString &title)> handler);
