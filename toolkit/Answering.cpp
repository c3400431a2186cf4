/*
 * Keeps the answers a test installs through testing::Answer in one file-wide pointer and serves
 * them to the core: each box is appended to the record with the application title, and each open
 * dialog takes the front queued choice.
 */
#include "Answering.h"

#include "Toolkit.h"

namespace toolkit {

namespace {
testing::Answers *answers = nullptr;
} // namespace

void testing::Answer(Answers *a)
{
    answers = a;
}

namespace answering {

bool Installed()
{
    return answers != nullptr;
}

void RecordBox(const std::string &text, Icon icon, Cursor cursor, Cursor beneath)
{
    answers->boxes.push_back({text, ApplicationTitle(), icon, cursor, beneath});
}

std::optional<std::string> NextChoice(const std::string &preset)
{
    // The preset is recorded before the queue is checked, so an unanswered dialog still shows what
    // it opened on.
    answers->presets.push_back(preset);
    if (answers->choices.empty()) {
        ++answers->unexpectedDialogs;
        return std::nullopt;
    }
    std::optional<std::string> choice = std::move(answers->choices.front());
    answers->choices.pop_front();
    return choice;
}

} // namespace answering
} // namespace toolkit
