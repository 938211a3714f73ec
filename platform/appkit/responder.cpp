/*
 * Answers modal questions from a "key = value" file named by VELLARION_ANSWERS, cached in one
 * mutex-guarded Answers value. Every question goes through TakeAnswer. TakeAnswer reloads the
 * cache whenever the variable names a different file than the one last read, then pops the next
 * answer for its key in file order. RunModalAlert maps an answer to a 1-based button and falls
 * back to the first.
 */
#include "platform/appkit/responder.h"

#include "base/environment.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace vell::platform::appkit {
namespace {

constexpr std::streamoff kMaxAnswerFileSize = 1024 * 1024;

struct Answers {
    bool loaded = false;
    std::string source; // the file the answers came from
    // std::less<> lets TakeAnswer look up a string_view key without building a string.
    std::map<std::string, std::deque<std::string>, std::less<>> byKey;
};

std::mutex& AnswersMutex() {
    static std::mutex mutex;
    return mutex;
}

Answers& CurrentAnswers() {
    static Answers answers;
    return answers;
}

std::string_view Trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

void Load(Answers& answers, const std::string& path) {
    answers = Answers{};
    // Marked loaded even when there is no file or it cannot be read, so that path is not retried
    // until it changes or ReloadAnswers runs.
    answers.loaded = true;
    answers.source = path;
    if (path.empty())
        return;
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                       std::ios::binary | std::ios::ate);
    // Opened at the end, so tellg gives the size; a file that failed to open reads as -1.
    std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size < 0 || size > kMaxAnswerFileSize) {
        std::fprintf(stderr, "vellarion: answer file %s cannot be read\n", path.c_str());
        return;
    }
    file.seekg(0);
    std::string line;
    // Counts every line, skipped ones too, so reported numbers match the file.
    for (int number = 1; std::getline(file, line); ++number) {
        std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#')
            continue;
        size_t equals = text.find('=');
        std::string_view key =
            equals == std::string_view::npos ? std::string_view() : Trim(text.substr(0, equals));
        // A line with no '=' or nothing before it, like "= no key", is reported and skipped.
        if (key.empty()) {
            std::fprintf(stderr, "vellarion: answer file %s, line %d: expected \"key = value\"\n",
                         path.c_str(), number);
            continue;
        }
        // Repeated keys queue up in file order; an empty value is kept and counts as none when
        // taken.
        answers.byKey[std::string(key)].emplace_back(Trim(text.substr(equals + 1)));
    }
}

std::optional<std::string> TakeAnswer(std::string_view key) {
    std::lock_guard lock(AnswersMutex());
    Answers& answers = CurrentAnswers();
    std::string path = vell::GetEnv("VELLARION_ANSWERS").value_or("");
    // The variable is read at every question, so changing it switches files.
    if (!answers.loaded || answers.source != path)
        Load(answers, path);
    auto found = answers.byKey.find(key);
    if (found == answers.byKey.end() || found->second.empty())
        return std::nullopt;
    std::string answer = std::move(found->second.front());
    found->second.pop_front();
    // An empty answer is still consumed, so the next question for that key gets the following
    // answer.
    if (answer.empty())
        return std::nullopt;
    return answer;
}

// The button an answer names: its number or its title; 0 when it names none of the buttons.
size_t ButtonNamed(const std::string& answer, const std::vector<std::string>& buttons) {
    char* end = nullptr;
    long number = std::strtol(answer.c_str(), &end, 10);
    // A fully numeric answer is a button number checked against 1..size, so "7" with three buttons
    // gives 0. Otherwise the answer must equal a title exactly.
    if (end != answer.c_str() && *end == '\0')
        return number >= 1 && static_cast<size_t>(number) <= buttons.size() ? static_cast<size_t>(number) : 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] == answer)
            return i + 1;
    }
    return 0;
}

} // namespace

int RunModalAlert(const Alert& alert) {
    std::vector<std::string> buttons = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    std::optional<std::string> answer = TakeAnswer("alert");
    size_t button = answer ? ButtonNamed(*answer, buttons) : 0;
    // 0, from no answer or an unmatched one, presses the first button.
    return button == 0 ? 1 : static_cast<int>(button);
}

std::optional<std::string> ChooseFile() {
    return TakeAnswer("choose-file");
}

std::optional<std::string> ChooseFolder() {
    return TakeAnswer("choose-folder");
}

std::optional<std::string> NextAnswer(std::string_view key) {
    return TakeAnswer(key);
}

void ReloadAnswers() {
    std::lock_guard lock(AnswersMutex());
    CurrentAnswers() = Answers{};
}

} // namespace vell::platform::appkit
