"""The preset's keys as the page shows them, and preset text to and from values.

The table of keys (each key's kind, its fields with unit and valid range, the filter
types and the default preset) is the renderer's own: `zelkav-render
--print-preset-keys` prints it and `load` reads it once when the console starts, so
the page's controls show the ranges the renderer checks and a key added there shows
up here without an edit. The ranges do not decide what is accepted either: every
preset goes to the renderer's own preset reader (renderer.Renderer.judge), which
alone refuses, and the page shows its message next to the control.
"""
import json
import subprocess

PRINT_TIMEOUT = 60  # seconds: the renderer prints its table at once; a hung one is not waited on


class KeyTable:
    """The renderer's printed table, in the forms the console uses."""

    def __init__(self, printed):
        self.keys = printed["keys"]
        self.defaults = printed["defaults"]
        self.filter_types = {t["name"]: t["number"] for t in printed["filter_types"]}
        self.type_names = {t["number"]: t["name"] for t in printed["filter_types"]}
        self.order = [k["key"] for k in self.keys]
        self.kinds = {k["key"]: k["kind"] for k in self.keys}
        self.field_counts = {k["key"]: len(k.get("fields", [])) for k in self.keys}


_table = None


class TableMissing(RuntimeError):
    """The renderer gave no table of preset keys: the console cannot start."""


def load(render_tool):
    """Reads the renderer's table of preset keys; raises TableMissing with the reason
    when the renderer is missing, too old to print it, or prints something else."""
    global _table
    try:
        done = subprocess.run([render_tool, "--print-preset-keys"], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=PRINT_TIMEOUT)
    except FileNotFoundError:
        raise TableMissing(f"{render_tool} is missing: build it (scripts/tune does)") from None
    except subprocess.TimeoutExpired:
        raise TableMissing(f"{render_tool} --print-preset-keys took longer than {PRINT_TIMEOUT} s") from None
    if done.returncode != 0:
        raise TableMissing(f"{render_tool} cannot print its preset keys (--print-preset-keys): rebuild it "
                           f"({done.stderr.strip()[:300]})")
    try:
        _table = KeyTable(json.loads(done.stdout))
    except (ValueError, KeyError, TypeError) as error:
        raise TableMissing(f"{render_tool} --print-preset-keys printed no table of preset keys: {error}") from None
    return _table


def table():
    if _table is None:
        raise TableMissing("the preset keys are not loaded: preset_keys.load(zelkav-render) first")
    return _table


def __getattr__(name):
    # ORDER and DEFAULTS read as the constants they were, from the loaded table.
    if name == "ORDER":
        return table().order
    if name == "DEFAULTS":
        return table().defaults
    raise AttributeError(name)


def schema(defaults=None):
    return {"keys": table().keys, "defaults": defaults or table().defaults}


class ValuesRefused(Exception):
    """Values from the page that cannot become a preset line at all; `key` names the
    control."""

    def __init__(self, key, message):
        super().__init__(message)
        self.key = key


def number_word(value, key):
    if isinstance(value, bool) or not isinstance(value, (int, float)) or value != value or abs(value) == float("inf"):
        raise ValuesRefused(key, f"{key}: {value!r} is not a number")
    try:
        # The shortest text that reads back as the same double: a saved preset says
        # what the loaded one did, to the last digit typed ("1000", not "1000.0").
        text = repr(float(value))
    except OverflowError:
        raise ValuesRefused(key, f"{key}: a number too large for a preset") from None
    return text[:-2] if text.endswith(".0") else text


def words_of(key, value):
    """The words after "key =" for the page's `value` of `key`."""
    t = table()
    kind = t.kinds.get(key)
    if kind is None:
        raise ValuesRefused(key, f"{key}: not a preset key")
    if kind == "switch":
        if not isinstance(value, bool):
            raise ValuesRefused(key, f"{key}: on or off")
        return "on" if value else "off"
    count = t.field_counts[key]
    if kind == "numbers":
        if not isinstance(value, list) or len(value) != count:
            raise ValuesRefused(key, f"{key}: {count} numbers")
        return " ".join(number_word(v, key) for v in value)
    if not isinstance(value, list) or len(value) != 1 + count or value[0] not in t.filter_types:
        raise ValuesRefused(key, f"{key}: a filter type and {count} numbers")
    return " ".join([value[0]] + [number_word(v, key) for v in value[1:]])


def to_text(values, name="console"):
    """Preset text (one line per key, in the reference's order) for the page's values.
    A key with neither a value nor a default is left out: the renderer keeps its own."""
    if not isinstance(values, dict):
        raise ValuesRefused("", "the preset values are missing")
    t = table()
    lines = [f"# {name}, written by the tuning console"]
    for key in t.order:
        value = values.get(key, t.defaults.get(key))
        if value is not None:
            lines.append(f"{key} = {words_of(key, value)}")
    return "\n".join(lines) + "\n"


def from_text(text, defaults=None):
    """The values of preset text the renderer has accepted, over `defaults` (keys not
    named keep the default preset's values, as in the renderer). Keys and words are
    read in any case. Raises ValueError for what the page cannot show."""
    t = table()
    values = {key: (list(v) if isinstance(v, list) else v) for key, v in (defaults or t.defaults).items()}
    # Some editors start a UTF-8 file with a byte-order mark; it is not part of the key.
    for line in text.removeprefix("\ufeff").splitlines():
        content = line.split("#", 1)[0].strip().lower()
        if "=" not in content:
            continue
        key, value = (part.strip() for part in content.split("=", 1))
        words = value.split()
        kind = t.kinds.get(key)
        if kind == "switch":
            values[key] = words[0] in ("on", "1", "true")
        elif kind == "numbers":
            values[key] = [float(w) for w in words]
        elif kind == "band":
            name = words[0]
            if name not in t.filter_types:
                number = float(name)
                if number not in t.type_names:
                    raise ValueError(f"{key}: filter type {name} has no name the page offers")
                name = t.type_names[number]
            values[key] = [name] + [float(w) for w in words[1:]]
    return values


def key_of_line(text, number):
    """The key on line `number` (1-based) of `text`, for pointing at a control."""
    lines = text.splitlines()
    if 1 <= number <= len(lines):
        content = lines[number - 1].split("#", 1)[0]
        return content.split("=", 1)[0].strip()
    return ""
