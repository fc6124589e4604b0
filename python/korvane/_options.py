"""The options as the model's option table has them: their values, defaults and documentation,
the signatures of `run`, `Model` and `sweep` made from the rows, and the reading of a Python
value into the option's values, once, by the model."""

from __future__ import annotations

import collections.abc
import functools
import inspect
import numbers
from typing import Any, Callable, Sequence

import numpy as np

from . import _korvane

#: Each option's row of the model's table by keyword, in the order of a selection (the order
#: in which a sweep numbers its runs): keyword, kind ("captions", "number", "whole" or
#: "numbers"), items as (caption, value), default, help, description, more, placeholder, beyond
#: (what it takes beyond its items, for --help), count (of the numbers of a value of several),
#: whole (whole numbers), in_window, caption and set_by_start.
ROWS = {row["keyword"]: row for row in _korvane.option_table()}
#: Every option in the order of selection.
NAMES = tuple(ROWS)
#: Every option in the order of a command line and of the keyword arguments.
KEYWORDS = tuple(_korvane.command_order())
#: The options of the window's groups, and those beyond them (the world), in that order.
WINDOW = tuple(name for name in KEYWORDS if ROWS[name]["in_window"])
BEYOND = tuple(name for name in KEYWORDS if not ROWS[name]["in_window"])
#: The options that a chosen start sets, which are refused beside it.
SET_BY_START = tuple(name for name in KEYWORDS if ROWS[name]["set_by_start"])

#: The values each option of items accepts, in their order: the window's captions, numbers as
#: numbers. Text matches in any case (``search="global"``), numbers by value (``threshold=1``).
OPTIONS = {name: tuple(value for _caption, value in ROWS[name]["items"]) for name in WINDOW}

#: Each option's default: the window's initial choice, and the window's world.
DEFAULTS = {name: ROWS[name]["default"] for name in KEYWORDS}

_COUNTS = {2: "two", 3: "three", 4: "four", 5: "five", 6: "six", 7: "seven", 8: "eight"}


def several(name: str) -> bool:
    """Whether a value of the option is several numbers (the shares)."""
    return ROWS[name]["kind"] == "numbers"


def joined(names: Sequence[str], last: str) -> str:
    """The names as a sentence lists them: "size, agents or shares"."""
    names = list(names)
    return ", ".join(names[:-1]) + f" {last} " + names[-1] if len(names) > 1 else "".join(names)


class Default:
    """The default of a keyword of `sweep`, `run` or `Model`, so that a value given is told
    from one left out even where it equals the default; shown as, and equal to, the default's
    value."""

    __slots__ = ("value",)

    def __init__(self, value: Any) -> None:
        self.value = value

    def __repr__(self) -> str:
        return repr(self.value)

    def __eq__(self, other: Any) -> bool:
        return self.value == getattr(other, "value", other)

    def __hash__(self) -> int:
        return hash(self.value)


def is_number(value: Any) -> bool:
    return isinstance(value, numbers.Real) and not isinstance(value, (bool, np.bool_))


#: Collections whose order is not the order they were written in (or that hold keys and
#: values): where values are taken in order, they are refused, as their order would be hash
#: order.
_UNORDERED = (collections.abc.Set, collections.abc.Mapping, collections.abc.MappingView)


def ordered(name: str, value: Any) -> None:
    """ValueError naming the argument if ``value`` is a collection without an order."""
    if isinstance(value, _UNORDERED):
        kind = type(value).__name__
        raise ValueError(f"{name}: takes its values in a list or a tuple, not a {kind}")


def _number_text(value: Any) -> str:
    """A value as the text the model reads: an int in digits, a float as Python writes it
    ("9.0", "0.25"), anything else as ``str`` gives it (a bool too, which no option takes)."""
    if isinstance(value, numbers.Integral) and is_number(value):
        return str(int(value))
    if is_number(value):
        return repr(float(value))
    return str(value)


def given(name: str, value: Any) -> str:
    """Option ``name``'s value as the text korvane-batch would be given: the numbers of a value
    of several joined by commas."""
    if several(name) and not isinstance(value, str):
        ordered(name, value)
        if not isinstance(value, collections.abc.Iterable):
            value = [value]
        value = ",".join(_number_text(v) for v in value)
    return _number_text(value)


def read(name: str, values: Sequence[Any]) -> Any:
    """Option ``name``'s values, read by the model once from their texts (a `ValueList`; the
    sweep refuses one given twice); ValueError naming the option and what it accepts for one it
    has no such value of."""
    return _korvane.read_values(name, [given(name, value) for value in values])


def _type(name: str) -> str:
    """The option's type as the parameters of a docstring give it."""
    row = ROWS[name]
    items = "{" + ", ".join(repr(value) for _caption, value in row["items"]) + "}"
    kind = row["kind"]
    if kind == "captions":
        return items
    if kind == "numbers":
        count = _COUNTS.get(row["count"], str(row["count"]))
        return f"sequence of {count} {'int' if _whole_parts(name) else 'float'}"
    scalar = "int" if kind == "whole" else "float"
    if not row["items"]:
        return scalar
    return f"{scalar}, {items}{row['beyond']}" if kind == "whole" else f"{scalar} or {items}"


def _whole_parts(name: str) -> bool:
    return ROWS[name]["whole"]


def parameter(name: str, default: Any) -> str:
    """The option's entry in a docstring's parameters, indented by four."""
    row = ROWS[name]
    description = row["description"]
    text = (
        (description[0].upper() + description[1:] if description.startswith("the ") else
         f"The {description}")
        + (f": {row['more']}" if row["more"] else "")
        + "."
    )
    if several(name):
        array = "integer " if _whole_parts(name) else ""
        text += (
            f" A tuple, a list, a one-dimensional {array}array or the text "
            f'"{row["placeholder"]}"; not a set, whose order is not the one written.'
        )
    return f"    {name} : {_type(name)}, default {default!r}\n" + _wrapped(text, 8)


def wrapped(text: str, indent: int, width: int = 96) -> str:
    """The text in lines of at most ``width`` columns, each indented by ``indent``."""
    return _wrapped(text, indent, width)


def _wrapped(text: str, indent: int, width: int = 96) -> str:
    lines, line = [], ""
    for word in text.split(" "):
        if line and indent + len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    lines.append(line)
    return "".join(" " * indent + line + "\n" for line in lines)


def beyond_items() -> str:
    """What the options of items take beyond them, as a docstring says it: "``rounds`` also
    any whole number 1..1000000 and ``threshold`` also any number 0..1000000000"."""
    phrases = [
        f"``{name}`` also{ROWS[name]['beyond'][len(' or'):]}"
        for name in NAMES
        if ROWS[name]["beyond"]
    ]
    return joined(phrases, "and")


def numbering() -> str:
    """The order in which a sweep numbers its runs, as a docstring says it."""
    return ", ".join(f"``{name}``" for name in NAMES[1:])


def annotation(name: str) -> str:
    """The option's type as a signature's annotation gives it."""
    row = ROWS[name]
    kind = row["kind"]
    if kind == "numbers":
        return "Sequence[int]" if _whole_parts(name) else "Sequence[float]"
    if kind == "whole":
        return "int"
    if kind == "number":
        return "float"
    texts = {isinstance(value, str) for _caption, value in row["items"]}
    return "str" if texts == {True} else "Union[int, str]"


def _parameters(
    names: Sequence[str], default: Callable[[str], Any], annotated: Callable[[str], str]
) -> list:
    return [
        inspect.Parameter(
            name,
            inspect.Parameter.POSITIONAL_OR_KEYWORD,
            default=default(name),
            annotation=annotated(name),
        )
        for name in names
    ]


def signature(
    first: Sequence[inspect.Parameter],
    window: Callable[[str], Any],
    middle: Sequence[inspect.Parameter],
    beyond: Callable[[str], Any],
    last: Sequence[inspect.Parameter],
    returns: str,
    annotated: Callable[[str], str] = annotation,
) -> inspect.Signature:
    """A signature with the options' parameters: ``first``, the window's options (command
    order) with the defaults ``window(name)`` gives, ``middle``, the options beyond the window
    with the defaults ``beyond(name)``, then ``last``; each option annotated as ``annotated``
    says."""
    return inspect.Signature(
        [
            *first,
            *_parameters(WINDOW, window, annotated),
            *middle,
            *_parameters(BEYOND, beyond, annotated),
            *last,
        ],
        return_annotation=returns,
    )


def plain(name: str, value: Any = None, annotation: Any = inspect.Parameter.empty) -> inspect.Parameter:
    """A parameter of the signature that is no option."""
    return inspect.Parameter(
        name, inspect.Parameter.POSITIONAL_OR_KEYWORD, default=value, annotation=annotation
    )


def taking(sig: inspect.Signature, doc: str) -> Callable[[Callable], Callable]:
    """Makes a function of the signature and docstring whose body takes every parameter by
    keyword (the options among them, in the signature's order), the defaults filled in."""

    def decorate(body: Callable) -> Callable:
        @functools.wraps(body)
        def function(*args, **kwargs):
            try:
                bound = sig.bind(*args, **kwargs)
            except TypeError as e:
                raise TypeError(f"{body.__name__}() {e}") from None
            bound.apply_defaults()
            return body(**bound.arguments)

        function.__signature__ = sig
        function.__doc__ = doc
        return function

    return decorate
