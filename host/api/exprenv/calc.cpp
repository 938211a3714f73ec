// The evaluator of the host's calculations: walks the parsed tree, calls built-ins, registered functions
// and script steps, and turns every failure into an Evaluation with a code and a message.
#include "hostapi/calc.h"

#include <atomic>
#include <filesystem>
#include <limits>

#include "exprenv/calc_values.h"
#include "exprenv/expr_env.h"
#include "exprenv/file_containers.h"
#include "exprenv/host_paths.h"
#include "hostapi/calc_syntax.h"
#include "hostapi/host_errors.h"

namespace hostapi {

namespace calc {
namespace {

// Carries a calc error code, a message, and optionally the value a handler left behind; Guard
// copies all three into the Evaluation.
class CalcFailure : public std::runtime_error {
public:
    CalcFailure(int16_t c, const std::string& message, DataValue v = {})
        : std::runtime_error(message), code(c), value(std::move(v)) {}
    int16_t code;
    DataValue value;
};

std::string TextOf(const DataValue& value) {
    return View(value).GetAsText().ToUTF8();
}

std::string Quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// Example: 1 gives "1 parameter", 2 gives "2 parameters".
std::string Parameters(int count) {
    return std::to_string(count) + (count == 1 ? " parameter" : " parameters");
}

// A negative maxArgs means no upper limit. Example: ("Foo", 1, 3, 5) gives "\"Foo\" expects 1 to 3
// parameters, not 5"; ("Foo", 2, -1, 0) gives "at least 2 parameters".
std::string CountMessage(std::string_view name, int minArgs, int maxArgs, size_t given) {
    std::string expected;
    if (maxArgs == 0)
        expected = "no parameters";
    else if (minArgs == maxArgs)
        expected = Parameters(minArgs);
    else if (maxArgs < 0)
        expected = "at least " + Parameters(minArgs);
    else
        expected = std::to_string(minArgs) + " to " + Parameters(maxArgs);
    return Quoted(name) + " expects " + expected + ", not " + std::to_string(given);
}

// The picture's size for the "SIZE" stream, which holds 16-bit numbers: larger pictures go without it.
std::pair<int16_t, int16_t> SizeStreamDimensions(const std::optional<PictureSize>& size) {
    // 32767. A 40000 by 100 picture gives {0, 0}: both dimensions are dropped when either one is
    // too large.
    constexpr uint32_t kMax = std::numeric_limits<int16_t>::max();
    if (!size || size->width > kMax || size->height > kMax)
        return {0, 0};
    return {static_cast<int16_t>(size->width), static_cast<int16_t>(size->height)};
}

// One evaluator serves one evaluation. It takes the context from the environment when it is built;
// a null context makes variables read as empty text and never be stored.
class Evaluator {
public:
    explicit Evaluator(const HostExprEnv* env) : env_(env), context_(env->context) {}

    DataValue Eval(const Expr& e) {
        switch (e.kind) {
        case Expr::Kind::Text:
            return TextValue(e.text);
        case Expr::Kind::Number:
            return NumberValue(std::string_view(e.text));
        case Expr::Kind::Variable:
            return ReadVariable(e.text);
        case Expr::Kind::Negate:
            return Negate(Eval(*e.args[0]));
        case Expr::Kind::Binary: {
            // Operands are evaluated left to right: a function call on the left runs first.
            DataValue left = Eval(*e.args[0]);
            // The right operand is evaluated only after the left one is complete.
            return Binary(e.op, left, Eval(*e.args[1]));
        }
        case Expr::Kind::Call:
            return Call(e);
        }
        // Reached only for a kind the switch does not list; it is reported as a syntax error.
        throw CalcFailure(kCalcSyntax, "unknown kind of expression");
    }

    // Wraps each value as a host data view, lets the handler fill a fresh result, and maps both
    // thrown exceptions and nonzero answers to CalcFailure. A nonzero answer keeps the result, so
    // whatever the handler set reaches Evaluation.value.
    DataValue Invoke(std::string_view name, int16_t id, ExternalFunctionHandler handler,
                     const std::vector<DataValue>& values) {
        host::DataVect parameters;
        for (const DataValue& value : values)
            parameters.PushBack(View(value));
        DataValue result = NewDataValue();
        int16_t answer;
        try {
            answer = handler(id, env_, parameters.get(), result.get());
        } catch (const std::exception& e) {
            // The plug-in's host wrappers throw on failed operations and nothing in it catches them.
            throw CalcFailure(kCalcHostFailure, Quoted(name) + " failed: " + e.what());
        }
        if (answer != 0)
            throw CalcFailure(answer, Quoted(name) + " answered error " + std::to_string(answer), result);
        return result;
    }

private:
    const HostExprEnv* env_;
    CalcContext* context_;

    DataValue ReadVariable(const std::string& name) {
        DataValue value = context_ != nullptr ? context_->Variable(name) : nullptr;
        // A variable never set reads as empty text, not as an error.
        return value ? value : TextValue("");
    }

    static DataValue Negate(const DataValue& operand) {
        host::FixPt result(0);
        result.Assign(View(operand).GetAsNumber());
        result.Negate();
        return NumberValue(result);
    }

    static DataValue Concat(const DataValue& left, const DataValue& right) {
        host::Text text;
        text.AppendText(View(left).GetAsText());
        text.AppendText(View(right).GetAsText());
        return TextValue(text);
    }

    // Binary sends only the four arithmetic operators here, so the default case is Divide.
    static DataValue Arithmetic(BinaryOp op, const DataValue& left, const DataValue& right) {
        host::ConstFixPtRef a = View(left).GetAsNumber();
        host::ConstFixPtRef b = View(right).GetAsNumber();
        host::FixPt result(0);
        switch (op) {
        case BinaryOp::Add:
            a.Add(b, result);
            break;
        case BinaryOp::Subtract:
            a.Subtract(b, result);
            break;
        case BinaryOp::Multiply:
            a.Multiply(b, result);
            break;
        default:
            // Any status other than kHostStatusNoError from Divide is reported as division by
            // zero.
            if (a.Divide(b, result) != kHostStatusNoError)
                throw CalcFailure(kCalcDivisionByZero, "division by zero");
            break;
        }
        return NumberValue(result);
    }

    // Serves both text and number references. Any operator not listed falls to greater-or-equal,
    // since Compare receives every operator that is neither Concat nor arithmetic.
    template <typename Ref>
    static bool Holds(BinaryOp op, Ref a, Ref b) {
        switch (op) {
        case BinaryOp::Equal:
            return a.IsEqual(b);
        case BinaryOp::NotEqual:
            return a.IsNotEqual(b);
        case BinaryOp::Less:
            return a.IsLess(b);
        case BinaryOp::Greater:
            return a.IsGreater(b);
        case BinaryOp::LessEqual:
            return a.IsLessOrEqual(b);
        default:
            return a.IsGreaterOrEqual(b);
        }
    }

    // Two texts compare as texts (without regard to case); anything else compares as numbers.
    static DataValue Compare(BinaryOp op, const DataValue& left, const DataValue& right) {
        host::ConstDataRef a = View(left);
        host::ConstDataRef b = View(right);
        // Both sides must be native text for a text comparison: text "10" against the number 9
        // compares as numbers.
        bool texts = a.GetNativeType() == kNativeText && b.GetNativeType() == kNativeText;
        bool truth =
            texts ? Holds(op, a.GetAsText(), b.GetAsText()) : Holds(op, a.GetAsNumber(), b.GetAsNumber());
        // A comparison yields the number 1 or 0.
        return NumberValue(int64_t{truth ? 1 : 0});
    }

    static DataValue Binary(BinaryOp op, const DataValue& left, const DataValue& right) {
        switch (op) {
        case BinaryOp::Concat:
            return Concat(left, right);
        case BinaryOp::Add:
        case BinaryOp::Subtract:
        case BinaryOp::Multiply:
        case BinaryOp::Divide:
            return Arithmetic(op, left, right);
        default:
            return Compare(op, left, right);
        }
    }

    // from lets Perform skip the step name and pass the target onward as parameter 0.
    std::vector<DataValue> EvalArgs(const Expr& call, size_t from = 0) {
        std::vector<DataValue> values;
        for (size_t i = from; i < call.args.size(); ++i)
            values.push_back(Eval(*call.args[i]));
        return values;
    }

    static void ExpectCount(const Expr& call, int count) {
        if (call.args.size() != static_cast<size_t>(count))
            throw CalcFailure(kCalcParameterCount, CountMessage(call.text, count, count, call.args.size()));
    }

    // Built-ins are checked before the registry, so a registered function whose name SameName
    // matches to a built-in is never reached.
    DataValue Call(const Expr& call) {
        const std::string& name = call.text;
        if (SameName(name, "Get"))
            return Get(call);
        if (SameName(name, "File")) {
            ExpectCount(call, 1);
            return EmbedFile(TextOf(Eval(*call.args[0])));
        }
        if (SameName(name, "FileRef")) {
            ExpectCount(call, 1);
            return ReferToFile(TextOf(Eval(*call.args[0])));
        }
        if (SameName(name, "Perform"))
            return Perform(call);
        if (SameName(name, "Length")) {
            ExpectCount(call, 1);
            // The length is the size of the value's text form, whatever its native type.
            return NumberValue(int64_t{View(Eval(*call.args[0])).GetAsText().GetSize()});
        }
        if (SameName(name, "GetAsNumber")) {
            ExpectCount(call, 1);
            return NumberValue(View(Eval(*call.args[0])).GetAsNumber());
        }
        std::optional<RegisteredFunction> function = Registry::Instance().FindFunction(name);
        if (!function)
            throw CalcFailure(kCalcUnknownFunction, "unknown function " + Quoted(name));
        // The count is checked before any argument is evaluated, so a wrong count runs none of the
        // arguments' calls.
        if (!function->Accepts(call.args.size()))
            throw CalcFailure(kCalcParameterCount, CountMessage(function->name, function->minArgs,
                                                                function->maxArgs, call.args.size()));
        return Invoke(function->name, function->id, function->handler, EvalArgs(call));
    }

    DataValue Get(const Expr& call) {
        // The argument must be a bare name, which the parser gives as a call without parentheses:
        // Get ( FilePath ) passes, while Get ( FilePath () ) or a quoted text is refused.
        if (call.args.size() != 1 || call.args[0]->kind != Expr::Kind::Call || call.args[0]->hasParentheses)
            throw CalcFailure(kCalcUnknownGet, "Get expects the name of a value, e.g. Get ( FilePath )");
        const std::string& what = call.args[0]->text;
        HostSettings defaults;
        defaults.filePath = DefaultFilePath();
        // Without a context, every Get answers from default settings, whose file path comes from
        // the current folder.
        const HostSettings& s = context_ != nullptr ? context_->settings : defaults;
        if (SameName(what, "WindowZoomLevel"))
            return s.zoomStar ? TextValue(std::to_string(s.zoom) + "*") : NumberValue(int64_t{s.zoom});
        if (SameName(what, "TextRulerVisible"))
            return NumberValue(int64_t{s.textRulerVisible});
        if (SameName(what, "StatusAreaState"))
            return NumberValue(int64_t{s.statusAreaVisible});
        if (SameName(what, "WindowContentHeight"))
            return NumberValue(int64_t{s.contentHeight});
        if (SameName(what, "WindowContentWidth"))
            return NumberValue(int64_t{s.contentWidth});
        if (SameName(what, "LayoutViewState"))
            return NumberValue(int64_t{s.layoutMode});
        if (SameName(what, "FilePath"))
            return TextValue(s.filePath);
        throw CalcFailure(kCalcUnknownGet, "Get ( " + what + " ) is not answered by this host");
    }

    // Only FileError is turned into a File failure; other exceptions reach Guard unchanged.
    static DataValue EmbedFile(const std::string& path) {
        try {
            EmbeddedFile file = ReadFileToEmbed(path);
            auto [width, height] = SizeStreamDimensions(file.size);
            std::vector<Stream> streams; // built by moving: a list initializer would copy the bytes
            streams.push_back(Stream{file.dataType, std::move(file.bytes)});
            return EmbeddedContainer(std::move(streams), file.name, width, height);
        } catch (const FileError& e) {
            throw CalcFailure(kCalcFile, std::string("File: ") + e.what());
        }
    }

    static DataValue ReferToFile(const std::string& path) {
        try {
            return ReferenceContainer(ReferenceTextFor(path));
        } catch (const FileError& e) {
            throw CalcFailure(kCalcFile, std::string("FileRef: ") + e.what());
        }
    }

    // Perform ( step ; target ; p1 ; ... ): the target is the step's parameter 0.
    DataValue Perform(const Expr& call) {
        if (call.args.size() < 2)
            throw CalcFailure(kCalcParameterCount,
                              "\"Perform\" expects the step's name, its target and the step's parameters");
        std::string stepName = TextOf(Eval(*call.args[0]));
        std::optional<RegisteredStep> step = Registry::Instance().FindStep(stepName);
        if (!step)
            throw CalcFailure(kCalcUnknownStep, "unknown script step " + Quoted(stepName));
        // The target is evaluated like any other argument, so a variable target passes its current
        // value, or empty text, as parameter 0.
        DataValue result = Invoke(step->name, step->id, step->handler, EvalArgs(call, 1));
        const Expr& target = *call.args[1];
        // The step's result is stored back only when the target is written as a variable and a
        // context exists; other targets just receive the value.
        if (target.kind == Expr::Kind::Variable && context_ != nullptr)
            context_->SetVariable(target.text, result);
        return result;
    }
};

// Runs the body and turns each exception into a code and a message. CalcFailure derives from
// std::runtime_error and bad_alloc is a std::exception, so both must be caught before the final
// catch. Only a CalcFailure passes a value along on failure.
template <typename Body>
Evaluation Guard(Body&& body) {
    Evaluation evaluation;
    try {
        evaluation.value = body();
    } catch (const SyntaxError& e) {
        evaluation.code = kCalcSyntax;
        evaluation.message = e.what();
    } catch (const CalcFailure& e) {
        evaluation.code = e.code;
        evaluation.message = e.what();
        evaluation.value = e.value;
    } catch (const std::bad_alloc&) {
        evaluation.code = kCalcHostFailure;
        evaluation.message = "out of memory";
    } catch (const std::exception& e) {
        evaluation.code = kCalcHostFailure;
        evaluation.message = e.what();
    }
    return evaluation;
}

// Returned before any parsing when the caller gives no environment.
Evaluation NoEnvironment() {
    Evaluation evaluation;
    evaluation.code = kCalcNoEnvironment;
    evaluation.message = "no expression environment";
    return evaluation;
}

} // namespace
} // namespace calc

std::string DefaultFilePath() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    // When the current folder cannot be read, the default path is built under "/" instead.
    if (error)
        folder = "/";
    return "file:" + calc::HostPathOf(folder / "Untitled.fmp12");
}

CalcContext::CalcContext() {
    // Atomic, so contexts made on different threads still get distinct ids; the first is 1.
    static std::atomic<uint64_t> sessions{0};
    sessionId_ = ++sessions;
    settings.filePath = DefaultFilePath();
}

DataValue CalcContext::Variable(const std::string& name) const {
    auto found = variables_.find(name);
    // Null marks a missing variable; ReadVariable turns that into empty text.
    return found == variables_.end() ? nullptr : found->second;
}

void CalcContext::SetVariable(const std::string& name, DataValue value) {
    // Setting an existing name replaces its value.
    variables_[name] = std::move(value);
}

void AttachContext(HostExprEnv* env, CalcContext* context) {
    // Only the pointer is stored, so the context must outlive every evaluation that uses this
    // environment.
    if (env != nullptr)
        env->context = context;
}

CalcContext* ContextOf(const HostExprEnv* env) {
    return env != nullptr ? env->context : nullptr;
}

Evaluation Evaluate(std::string_view text, const HostExprEnv* env) {
    if (env == nullptr)
        return calc::NoEnvironment();
    // Parsing happens inside Guard, so a SyntaxError from Parse becomes a kCalcSyntax result
    // instead of escaping.
    return calc::Guard([&] { return calc::Evaluator(env).Eval(*calc::Parse(text)); });
}

Evaluation CallFunction(std::string_view name, std::span<const DataValue> values, const HostExprEnv* env) {
    if (env == nullptr)
        return calc::NoEnvironment();
    // Calls the function by name with values already computed, with no parsing; the values are
    // copied into the vector Invoke takes.
    return calc::Guard([&]() -> DataValue {
        std::optional<RegisteredFunction> function = Registry::Instance().FindFunction(name);
        if (!function)
            throw calc::CalcFailure(kCalcUnknownFunction, "unknown function " + calc::Quoted(name));
        return calc::Evaluator(env).Invoke(function->name, function->id, function->handler,
                                           std::vector<DataValue>(values.begin(), values.end()));
    });
}

} // namespace hostapi
