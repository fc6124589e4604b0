#include "python/options_binding.hpp"

#include "text/plain_number.hpp"
#include "text/quoted.hpp"

#include <algorithm>
#include <pybind11/stl.h>

namespace korvane::python {
namespace {

    /// A text as Python reads a caption or a number: an int for digits, a float for another
    /// number, else the text.
    py::object FromText(const std::string &text)
    {
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
            return py::int_(py::str(text));
        if (const auto number = PlainNumber(text))
            return py::float_(*number);
        return py::str(text);
    }

    std::string KindName(ValueKind kind)
    {
        switch (kind) {
        case ValueKind::Captions:
            return "captions";
        case ValueKind::Number:
            return "number";
        case ValueKind::WholeNumber:
            return "whole";
        case ValueKind::WholeNumbers:
        case ValueKind::Numbers:
            return "numbers";
        }
        return "";
    }

    /// Each row of the option table, as the package builds its signatures, its defaults and
    /// its documentation from them.
    py::list OptionTable()
    {
        py::list table;
        for (const OptionInfo &info : Options()) {
            py::dict row;
            row["keyword"] = std::string(info.keyword);
            row["kind"] = KindName(info.kind);
            py::list items;
            for (std::size_t i = 0; i < info.items.size(); ++i)
                items.append(py::make_tuple(std::string(info.items[i].caption),
                    PythonValue(info, ItemValue(info, static_cast<std::int32_t>(i)))));
            row["items"] = items;
            row["default"] = PythonValue(info, info.initial);
            row["help"] = std::string(info.help);
            row["description"] = Description(info);
            row["more"] = std::string(info.more);
            row["placeholder"] = std::string(info.placeholder);
            row["beyond"] = BeyondCaptions(info);
            row["count"] = info.count;
            row["whole"] =
                info.kind == ValueKind::WholeNumber || info.kind == ValueKind::WholeNumbers;
            row["in_window"] = InWindow(info);
            row["caption"] = std::string(info.window.caption);
            row["set_by_start"] = info.byStart != ByStart::Free;
            table.append(row);
        }
        return table;
    }

} // namespace

std::map<std::string, std::string> TextsOf(const OptionSelection &selection)
{
    std::map<std::string, std::string> texts;
    for (const OptionInfo &info : Options())
        texts[std::string(info.keyword)] = OptionText(selection, info);
    return texts;
}

const OptionInfo &Option(const std::string &keyword)
{
    const OptionInfo *info = FindOption(keyword);
    if (!info)
        throw py::value_error("no option " + keyword);
    return *info;
}

void CheckOnce(const ValueList &list)
{
    for (auto at = list.values.begin(); at != list.values.end(); ++at)
        if (std::find(list.values.begin(), at, *at) != at)
            throw py::value_error(std::string(list.option->keyword) + ": "
                + Quoted(list.texts[static_cast<std::size_t>(at - list.values.begin())])
                + " is given twice");
}

py::object PythonValue(const OptionInfo &info, const OptionValue &value)
{
    if (const Numbers *numbers = std::get_if<Numbers>(&value)) {
        py::tuple parts(static_cast<std::size_t>(numbers->count));
        for (std::int32_t k = 0; k < numbers->count; ++k) {
            const double number = numbers->values[static_cast<std::size_t>(k)];
            parts[static_cast<std::size_t>(k)] = info.kind == ValueKind::WholeNumbers
                ? py::object(py::int_(static_cast<std::int64_t>(number)))
                : FromText(ShortestText(number));
        }
        return parts;
    }
    return FromText(ValueText(info, value));
}

py::dict PythonValues(const OptionSelection &selection)
{
    py::dict values;
    for (const OptionInfo *info : CommandOrder())
        values[py::str(std::string(info->keyword))] = PythonValue(*info, selection[*info]);
    return values;
}

OptionSelection SelectionOf(const std::map<std::string, std::string> &texts)
{
    OptionSelection selection;
    for (const auto &[keyword, text] : texts) {
        const OptionInfo &info = Option(keyword);
        Checked(keyword, [&] { SetOption(selection, info, text); });
    }
    if (const auto problem = ProblemOf(selection))
        throw py::value_error(std::string(problem->option->keyword) + ": " + problem->message);
    return selection;
}

void BindOptions(py::module_ &m)
{
    py::class_<ValueList>(m, "ValueList", "One option's values, read once from their texts.")
        .def_property_readonly(
            "keyword", [](const ValueList &list) { return std::string(list.option->keyword); })
        .def_property_readonly("values",
            [](const ValueList &list) {
                py::list values;
                for (const OptionValue &value : list.values)
                    values.append(PythonValue(*list.option, value));
                return values;
            })
        .def("__len__", [](const ValueList &list) { return list.values.size(); });

    py::class_<OptionSelection>(
        m, "Selection", "Every option's value; `options` gives them as Python values.")
        .def_property_readonly("options", &PythonValues)
        .def(py::pickle([](const OptionSelection &selection) { return TextsOf(selection); },
            [](const std::map<std::string, std::string> &texts) { return SelectionOf(texts); }));

    m.def("option_table", &OptionTable,
        "A dict of each option's row (keyword, kind, items as (caption, value), default, help, "
        "description, more, placeholder, beyond, count, whole, in_window, caption, "
        "set_by_start), in the order of a selection.");
    m.def(
        "command_order",
        [] {
            std::vector<std::string> keywords;
            for (const OptionInfo *info : CommandOrder())
                keywords.emplace_back(info->keyword);
            return keywords;
        },
        "The options' keywords in the order a command line names them.");
    m.def(
        "read_values",
        [](const std::string &keyword, const std::vector<std::string> &texts) {
            const OptionInfo &info = Option(keyword);
            if (texts.empty())
                throw py::value_error(keyword + ": no values given");
            ValueList list { &info, {}, texts };
            for (const std::string &text : texts)
                list.values.push_back(Checked(keyword, [&] { return ValueOf(info, text); }));
            return list;
        },
        py::arg("keyword"), py::arg("texts"),
        "The option's values of the texts, as korvane-batch reads each value of a list; "
        "ValueError (\"keyword: why\") for a text it does not take. A value given twice is "
        "for the sweep to refuse (`CheckOnce`).");
    m.def(
        "refusal",
        [](const std::string &keyword, const std::string &given) {
            const OptionRead read = ReadOption(Option(keyword), given);
            return read.value ? std::nullopt
                              : std::optional<std::string>(keyword + ": " + read.problem);
        },
        "The message for a text that the option does not take (\"rounds: ...\"), or None.");
}

} // namespace korvane::python
