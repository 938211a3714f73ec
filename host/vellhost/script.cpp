/*
 * Parses and reads calculation scripts. ReadScriptLine trims and classifies one line.
 * ReadScriptFile reads a whole file within kMaxScriptSize, and ScriptReader hands out lines one at
 * a time, from that file or from std::cin for "-".
 */
#include "script.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "hostapi/utf8_paths.h"

namespace vellhost {

namespace {

// '\r' counts as blank, so the CR left by a CR LF line end is trimmed away.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool IsNameChar(char c) {
    // The cast keeps a negative char away from isalnum, which is undefined for such values. The
    // answer still depends on the locale.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

} // namespace

ScriptLine ReadScriptLine(std::string_view line) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    size_t end = line.size();
    while (end > start && IsBlank(line[end - 1]))
        --end;
    // For "  $x=1\r" the text is "$x=1".
    std::string_view text = line.substr(start, end - start);

    ScriptLine result;
    if (text.empty() || text[0] == '#')
        return result;
    // The name is the run of name characters after "$". An "=" after the name and any blanks makes
    // the line an assignment. For "$x <= 1" the first character after the blanks is "<", and for
    // "$ = 1" the name is empty, so both are expressions.
    if (text[0] == '$') {
        size_t nameEnd = 1;
        while (nameEnd < text.size() && IsNameChar(text[nameEnd]))
            ++nameEnd;
        size_t equals = nameEnd;
        while (equals < text.size() && IsBlank(text[equals]))
            ++equals;
        // "$x = …" assigns; "$x <> …", "$x <= …" and the like are expressions.
        if (nameEnd > 1 && equals < text.size() && text[equals] == '=') {
            result.kind = ScriptLine::Kind::Assignment;
            result.variable = text.substr(1, nameEnd - 1);
            // The expression keeps whatever follows "=", leading spaces included, so "$p = 1"
            // gives " 1".
            result.expression = text.substr(equals + 1);
            return result;
        }
    }
    result.kind = ScriptLine::Kind::Expression;
    result.expression = text;
    return result;
}

std::vector<std::string> ReadScriptFile(const std::string& path) {
    const std::filesystem::path file = hostapi::PathFromUtf8(path);
    std::error_code error;
    // status follows links. A missing file lands here as an error, not as a non-regular status.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error)
        throw std::runtime_error("cannot read the script " + path + ": " + error.message());
    if (!std::filesystem::is_regular_file(status))
        throw std::runtime_error("the script " + path + " is not a plain file");
    // The size is checked before reading and again by `total` below, which also catches a file
    // that grows after this check.
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        throw std::runtime_error("cannot read the script " + path + ": " + error.message());
    if (size > kMaxScriptSize)
        throw std::runtime_error("the script " + path + " is larger than 16 MiB");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the script " + path);
    std::vector<std::string> lines;
    size_t total = 0;
    // getline drops the "\n" but keeps a "\r". A last line without a line end is still returned,
    // and a final "\n" adds no empty line.
    for (std::string line; std::getline(in, line);) {
        // The +1 counts each line's end, so the total stays close to the file's byte count.
        total += line.size() + 1;
        if (total > kMaxScriptSize)
            throw std::runtime_error("the script " + path + " is larger than 16 MiB");
        lines.push_back(std::move(line));
    }
    // bad() reports only a read error, not the end of file that stops the loop.
    if (in.bad())
        throw std::runtime_error("cannot read the script " + path);
    return lines;
}

// "-" means standard input, and no file is read.
ScriptReader::ScriptReader(const std::string& path) : fromInput_(path == "-") {
    if (!fromInput_)
        lines_ = ReadScriptFile(path);
}

bool ScriptReader::Next(std::string& line) {
    if (!fromInput_) {
        if (next_ >= lines_.size())
            return false;
        // Each line is moved out and handed out only once.
        line = std::move(lines_[next_++]);
        return true;
    }
    line.clear();
    // Reading one character at a time lets the line return as soon as its "\n" arrives, without
    // waiting for more input.
    for (int c; (c = std::cin.get()) != std::char_traits<char>::eof();) {
        if (c == '\n')
            return true;
        // The check comes before the append, so a line of exactly kMaxScriptSize characters passes
        // and one more character throws.
        if (line.size() >= kMaxScriptSize)
            throw std::runtime_error("a line of the script on standard input is larger than 16 MiB");
        line += static_cast<char>(c);
    }
    // At end of input a partial line is still returned. With nothing read, `line` is left empty
    // and the answer is false.
    return !line.empty();
}

} // namespace vellhost
