"""A preset file's text with the page's values written into it: the engineer's
comments, blank lines and order stay, a key whose value changed is rewritten on its
own line (its trailing comment kept), and a key the file did not name but whose value
now differs from the default preset's is appended at the end."""
from . import preset_keys


def key_of(line):
    content = line.split("#", 1)[0]
    if "=" not in content:
        return None
    key = content.split("=", 1)[0].strip().lower()
    return key if key in preset_keys.ORDER else None


def edited(base, values, defaults):
    """`base` (the loaded file's text) with `values` written in. Raises
    preset_keys.ValuesRefused for values that cannot be written."""
    if not isinstance(values, dict):
        raise preset_keys.ValuesRefused("", "the preset values are missing")
    lines = base.removeprefix("\ufeff").splitlines()
    # The renderer refuses a key named twice, so each key has one line; should it
    # ever take the last, that is the one that changes.
    last = {}
    for number, line in enumerate(lines):
        key = key_of(line)
        if key:
            last[key] = number
    try:
        before = preset_keys.from_text(base, defaults)
    except (ValueError, IndexError):
        before = {}  # words only the renderer reads (a hexadecimal number): rewrite every named key
    appended = []
    for key in preset_keys.ORDER:
        value = values.get(key, defaults.get(key))
        if key in last:
            if before.get(key) == value:
                continue
            line = lines[last[key]]
            spelled = line.split("=", 1)[0]
            comment = line.split("#", 1)[1] if "#" in line else None
            lines[last[key]] = (f"{spelled.rstrip()} = {preset_keys.words_of(key, value)}"
                                + (f"  #{comment}" if comment is not None else ""))
        elif value != defaults.get(key):
            appended.append(f"{key} = {preset_keys.words_of(key, value)}")
    # A file written on Windows keeps its line ends: a diff of it shows only what changed.
    newline = "\r\n" if "\r\n" in base else "\n"
    return newline.join(lines + appended) + newline
