#pragma once

// The options as Python sees them: each row of the option table with its values as Python
// values, a list of one option's values read once from the texts Python gives (`ValueList`), a
// selection of every option's value (`Selection`), and each value back as a Python value.

#include "options/options.hpp"

#include <map>
#include <pybind11/pybind11.h>
#include <string>
#include <vector>

namespace korvane::python {

namespace py = pybind11;

/// The values of one option, read once from the texts that Python gave, with those texts.
struct ValueList
{
    const OptionInfo *option = nullptr;
    std::vector<OptionValue> values;
    std::vector<std::string> texts; ///< as given, for a message
};

/// ValueError ("keyword: \"text\" is given twice") for the first value that the list holds
/// twice, named by its text as given.
void CheckOnce(const ValueList &list);

/// The option of the keyword; ValueError if there is none.
const OptionInfo &Option(const std::string &keyword);

/// Runs `make`; a `BadInput` comes out as ValueError with `name: ` in front.
template <class Make> auto Checked(const std::string &name, Make &&make)
{
    try {
        return make();
    } catch (const BadInput &e) {
        throw py::value_error(name + ": " + e.what());
    }
}

/// The value as Python shows it: a caption or a number as it reads ("move", "Global", 9, 0.25, 0
/// for a threshold of 0, 1.0 for "1.0"), several numbers as a tuple of them.
py::object PythonValue(const OptionInfo &info, const OptionValue &value);

/// Every option's value by keyword, in the order of a command line (`CommandOrder`).
py::dict PythonValues(const OptionSelection &selection);

/// The selection of the texts by keyword, each read once; ValueError ("keyword: why") for a
/// text no option accepts and for options that cannot be played together.
/// Every option's text by keyword, as the tables write it; a selection is pickled as these.
std::map<std::string, std::string> TextsOf(const OptionSelection &selection);

OptionSelection SelectionOf(const std::map<std::string, std::string> &texts);

/// Binds the option table, `ValueList` and `Selection` into the module.
void BindOptions(py::module_ &m);

} // namespace korvane::python
