"""Reads what a run leaves in a Wine prefix without starting Wine: the registry
files the wineserver saved and shell-link (.lnk) files."""

import re
import struct
from pathlib import Path

# ---------------------------------------------------------------- registry

_C_ESCAPES = {"a": "\a", "b": "\b", "t": "\t", "n": "\n", "v": "\v", "f": "\f", "r": "\r", "e": "\x1b"}


def _unescape(text):
    """A name or string as the wineserver writes it: backslash escapes, \\xHHHH
    for characters above 127, octal for control characters."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n == "x":
            m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif n in "01234567":
            m = re.match(r"[0-7]{1,3}", text[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            out.append(_C_ESCAPES.get(n, n))
            i += 2
    return "".join(out)


def _quoted(text, start):
    """The quoted text starting at text[start] == '"': (raw contents, index after it)."""
    i = start + 1
    while text[i] != '"':
        i += 2 if text[i] == "\\" else 1
    return text[start + 1:i], i + 1


def _hex_bytes(text):
    return bytes(int(b, 16) for b in text.replace("\\", "").replace(" ", "").split(",") if b)


def _value(data):
    """(type name, Python value) of one value's data as written after '='."""
    if data.startswith('"'):
        return "sz", _unescape(_quoted(data, 0)[0])
    m = re.match(r'str\((\d+)\):', data)
    if m:
        kind = {2: "expand_sz", 7: "multi_sz"}.get(int(m.group(1)), "sz")
        return kind, _unescape(_quoted(data, m.end())[0])
    if data.startswith("dword:"):
        return "dword", int(data[6:14], 16)
    m = re.match(r"hex(?:\((\w+)\))?:", data)
    if m:
        raw = _hex_bytes(data[m.end():])
        kind = int(m.group(1), 16) if m.group(1) else 3
        if kind in (1, 2):
            return ("sz" if kind == 1 else "expand_sz"), raw.decode("utf-16-le").rstrip("\0")
        if kind == 7:
            return "multi_sz", [s for s in raw.decode("utf-16-le").split("\0") if s]
        if kind == 4 and len(raw) == 4:
            return "dword", struct.unpack("<I", raw)[0]
        return "binary", raw
    return "unknown", data


class Registry:
    """One saved hive (system.reg or user.reg): keys and values, looked up
    without regard to case like the registry itself."""

    def __init__(self, path):
        self.keys = {}
        lines = Path(path).read_text(encoding="utf-8", errors="replace").splitlines()
        current = None
        i = 0
        while i < len(lines):
            line = lines[i]
            while line.endswith("\\") and i + 1 < len(lines):  # hex data goes on over lines
                i += 1
                line = line[:-1] + lines[i].strip()
            i += 1
            if line.startswith("["):
                end = line.rindex("]")
                current = self.keys.setdefault(_unescape(line[1:end]).lower(), {})
            elif current is not None and (line.startswith('"') or line.startswith("@=")):
                if line.startswith("@="):
                    name, rest = "", line[2:]
                else:
                    raw, after = _quoted(line, 0)
                    name, rest = _unescape(raw), line[after + 1:]
                current[name.lower()] = _value(rest)

    def key(self, path):
        """The values of the key (name -> (type, value)), or None when it is missing."""
        return self.keys.get(path.lower().strip("\\"))

    def value(self, path, name, default=None):
        values = self.key(path)
        if values is None or name.lower() not in values:
            return default
        return values[name.lower()][1]

    def subkeys(self, path):
        prefix = path.lower().strip("\\") + "\\"
        return sorted({k[len(prefix):].split("\\")[0] for k in self.keys if k.startswith(prefix)})


# ---------------------------------------------------------------- shell links

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


class ShellLink:
    """The fields of a .lnk file (the published Shell Link binary format)."""

    def __init__(self, path):
        data = Path(path).read_bytes()
        self.raw = data
        if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
            raise ValueError(f"{path} is no shell link")
        self.flags = struct.unpack_from("<I", data, 20)[0]
        self.icon_index = struct.unpack_from("<i", data, 56)[0]
        self.show_command = struct.unpack_from("<I", data, 60)[0]
        at = 76
        if self.flags & HAS_ID_LIST:
            at += 2 + struct.unpack_from("<H", data, at)[0]
        self.target = None
        if self.flags & HAS_LINK_INFO:
            self.target = self._local_base_path(data, at)
            at += struct.unpack_from("<I", data, at)[0]
        unicode = bool(self.flags & IS_UNICODE)
        fields = {}
        for flag, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative_path"),
                           (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                           (HAS_ICON_LOCATION, "icon_location")):
            if not self.flags & flag:
                fields[name] = None
                continue
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            size = count * 2 if unicode else count
            # Wine counts the terminating NUL in; the format does not.
            fields[name] = data[at:at + size].decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += size
        self.__dict__.update(fields)

    @staticmethod
    def _local_base_path(data, at):
        header_size = struct.unpack_from("<I", data, at + 4)[0]
        info_flags = struct.unpack_from("<I", data, at + 8)[0]
        if not info_flags & 1:  # VolumeIDAndLocalBasePath
            return None
        if header_size >= 0x24:
            offset = struct.unpack_from("<I", data, at + 28)[0]
            end = offset
            while data[at + end:at + end + 2] != b"\0\0":
                end += 2
            return data[at + offset:at + end].decode("utf-16-le")
        offset = struct.unpack_from("<I", data, at + 16)[0]
        end = data.index(b"\0", at + offset)
        return data[at + offset:end].decode("latin-1")
