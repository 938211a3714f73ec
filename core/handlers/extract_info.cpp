// Vell_ExtractInfo: the value picked out of an information list, behind the generated error boundary.
#include "core/handlers/handler_bodies.h"
#include "core/texts/info_list.h"

#include <optional>
#include <string>

namespace vell::handlers::work {

// The value of the key path, the line of its number or, for line 0, the number of lines; without a key,
// the number of lines.
Result<std::string> Vell_ExtractInfo(const std::string& list, const std::string& key) {
    if (std::optional<long> line = ParseLineNumber(key)) {
        if (*line == 0)
            return std::to_string(CountInfoLines(list));
        if (*line < 0)
            return Status(err::kParamError);
        Result<std::string> indexed = CopyIndexedLine(list, *line);
        if (!indexed)
            return AfterCodeText(Status(indexed.code(), "Could not copy indexed line."));
        return indexed;
    }
    return FindKeyPath(list, key);
}

} // namespace vell::handlers::work
