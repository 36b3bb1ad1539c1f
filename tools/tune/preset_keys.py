"""The preset's keys as the page shows them, and preset text to and from values.

The slider spans below are the valid ranges of the preset reference, shown beside each
control. They do not decide what is accepted: every preset goes to the renderer's own
preset reader (renderer.Renderer.judge), which alone refuses, and the page
shows its message next to the control.
"""
import re

FILTER_TYPES = [("peaking", 1), ("lowpass", 2), ("highpass", 3), ("lowshelf", 4), ("highshelf", 5), ("flat", 99)]

# key -> list of fields: (field name, unit, slider min, slider max, step)
NUMBER_FIELDS = {
    "input_gain_db": [("gain", "dB", -60, 12, 0.1)],
    "output_gain_db": [("gain", "dB", -60, 12, 0.1)],
    "spatial_gains": [(f"g{i}", "linear", -4, 4, 0.01) for i in range(11)],
    "limiter": [("threshold", "dB", -24, 0, 0.1), ("ratio", "", 1, 100, 0.1), ("makeup", "dB", -24, 12, 0.1)],
}
BAND_FIELDS = [("frequency", "Hz", 10, 23000, 1), ("q", "", 0.05, 10, 0.01), ("gain", "dB", -24, 12, 0.1)]
SWITCHES = ["immersive", "bypass"]
BANDS = [f"eq{k}" for k in range(1, 7)]

# The default preset of today's renderer, used when the renderer cannot print its own
# (renderer.Renderer.defaults asks it with --print-preset).
DEFAULTS = {
    "immersive": True, "bypass": False, "input_gain_db": [6.0206], "output_gain_db": [0.0],
    "spatial_gains": [0.5, 0.5, 0.7, 1, 1, 1, 0.8, 0.6, 0.8, 1, 0.7], "limiter": [-1.0, 10.0, 0.0],
    "eq1": ["highshelf", 1000, 1, -3], "eq2": ["highshelf", 1000, 1, -4.5], "eq3": ["highshelf", 1000, 1, -6],
    "eq4": ["flat", 0, 0, 0], "eq5": ["peaking", 3000, 1.5, 2], "eq6": ["lowshelf", 150, 0.7, 2],
}
ORDER = SWITCHES + list(NUMBER_FIELDS) + BANDS

DESCRIPTIONS = {
    "immersive": "the immersive effect on or off",
    "bypass": "the whole graph passes the audio untouched",
    "input_gain_db": "the graph's input gain",
    "output_gain_db": "output gain of the graph",
    "spatial_gains": "the eleven mixing gains of the virtualiser",
    "limiter": "output limiter: threshold, ratio, makeup",
    "eq1": "front pair in the upmix", "eq2": "centre", "eq3": "surround pair", "eq4": "direct path, first",
    "eq5": "direct path, second", "eq6": "final pair",
}


def schema(defaults=None):
    keys = []
    for key in ORDER:
        entry = {"key": key, "description": DESCRIPTIONS[key]}
        if key in SWITCHES:
            entry["kind"] = "switch"
        elif key in NUMBER_FIELDS:
            entry["kind"] = "numbers"
            entry["fields"] = [dict(zip(("name", "unit", "min", "max", "step"), f)) for f in NUMBER_FIELDS[key]]
        else:
            entry["kind"] = "band"
            entry["types"] = [name for name, _ in FILTER_TYPES]
            entry["fields"] = [dict(zip(("name", "unit", "min", "max", "step"), f)) for f in BAND_FIELDS]
        keys.append(entry)
    return {"keys": keys, "defaults": defaults or DEFAULTS}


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
    if key in SWITCHES:
        if not isinstance(value, bool):
            raise ValuesRefused(key, f"{key}: on or off")
        return "on" if value else "off"
    if key in NUMBER_FIELDS:
        if not isinstance(value, list) or len(value) != len(NUMBER_FIELDS[key]):
            raise ValuesRefused(key, f"{key}: {len(NUMBER_FIELDS[key])} numbers")
        return " ".join(number_word(v, key) for v in value)
    if not isinstance(value, list) or len(value) != 4 or value[0] not in dict(FILTER_TYPES):
        raise ValuesRefused(key, f"{key}: a filter type and three numbers")
    return " ".join([value[0]] + [number_word(v, key) for v in value[1:]])


def to_text(values, name="console"):
    """Preset text (one line per key, in the reference's order) for the page's values."""
    if not isinstance(values, dict):
        raise ValuesRefused("", "the preset values are missing")
    lines = [f"# {name}, written by the tuning console"]
    for key in ORDER:
        lines.append(f"{key} = {words_of(key, values.get(key, DEFAULTS[key]))}")
    return "\n".join(lines) + "\n"


def from_text(text, defaults=None):
    """The values of preset text the renderer has accepted, over `defaults` (keys not
    named keep the default preset's values, as in the renderer). Keys and words are
    read in any case. Raises ValueError for what the page cannot show."""
    values = {key: (list(v) if isinstance(v, list) else v) for key, v in (defaults or DEFAULTS).items()}
    type_names = {number: name for name, number in FILTER_TYPES}
    # Some editors start a UTF-8 file with a byte-order mark; it is not part of the key.
    for line in text.removeprefix("\ufeff").splitlines():
        content = line.split("#", 1)[0].strip().lower()
        if "=" not in content:
            continue
        key, value = (part.strip() for part in content.split("=", 1))
        words = value.split()
        if key in SWITCHES:
            values[key] = words[0] in ("on", "1", "true")
        elif key in NUMBER_FIELDS:
            values[key] = [float(w) for w in words]
        elif re.fullmatch(r"eq[1-6]", key):
            kind = words[0]
            if kind not in dict(FILTER_TYPES):
                number = float(kind)
                if number not in type_names:
                    raise ValueError(f"{key}: filter type {kind} has no name the page offers")
                kind = type_names[number]
            values[key] = [kind] + [float(w) for w in words[1:]]
    return values


def key_of_line(text, number):
    """The key on line `number` (1-based) of `text`, for pointing at a control."""
    lines = text.splitlines()
    if 1 <= number <= len(lines):
        content = lines[number - 1].split("#", 1)[0]
        return content.split("=", 1)[0].strip()
    return ""
