"""A request the console turns down, and messages cut to what a page header holds."""

MESSAGE_LIMIT = 300  # characters: a refusal quotes a line of the file, and a line can be 50 MB


def cut(message, limit=MESSAGE_LIMIT):
    """`message` on one line, at most `limit` characters, saying when it was cut."""
    text = " ".join(str(message).split())
    if len(text) <= limit:
        return text
    return text[:limit - 30].rstrip() + f" … ({len(text) - limit + 30} more characters)"


class Refused(Exception):
    """`status` for the HTTP answer, `key` the control the message belongs next to
    (if any). The message is cut to MESSAGE_LIMIT."""

    def __init__(self, status, message, key=""):
        super().__init__(cut(message))
        self.status = status
        self.key = key
