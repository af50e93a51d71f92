#!/usr/bin/env python3
"""Fills translations into a Qt .ts file from JSON work files.

    apply_translations.py TS_FILE JSON_FILE [JSON_FILE ...]

Each JSON file is a list of {"context", "source", ["comment"], "translation"}.
A message of the .ts is matched by (context, source, comment); an entry with a
non-empty translation replaces the message's translation and marks it
finished. A message with a count (tr()'s %n) takes a list of translations,
one per plural form (English: singular, plural). Entries that match no message are listed on standard error, so a
text changed in the sources since the JSON was made is not lost silently.
The .ts is rewritten in place; the next lupdate run (every build) brings it
back to lupdate's own layout.
"""

import json
import sys
import xml.etree.ElementTree as ET


def message_key(context, message):
    comment = message.find("comment")
    return (context, message.findtext("source") or "",
            comment.text if comment is not None and comment.text else None)


def load_entries(paths):
    entries = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for e in json.load(f):
                key = (e["context"], e["source"], e.get("comment") or None)
                if e.get("translation"):
                    entries[key] = e["translation"]
    return entries


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ts_path, json_paths = argv[1], argv[2:]
    entries = load_entries(json_paths)
    tree = ET.parse(ts_path)
    used = set()
    filled = 0
    for context in tree.getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            key = message_key(name, message)
            if key not in entries:
                continue
            translation = message.find("translation")
            if translation is None:
                translation = ET.SubElement(message, "translation")
            value = entries[key]
            for form in list(translation):
                translation.remove(form)
            if isinstance(value, list):
                translation.text = None
                for text in value:
                    ET.SubElement(translation, "numerusform").text = text
            else:
                translation.text = value
            translation.attrib.pop("type", None)
            used.add(key)
            filled += 1
    for key in sorted(set(entries) - used):
        print("no message for %s: %r" % (key[0], key[1][:60]), file=sys.stderr)
    with open(ts_path, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(f, encoding="utf-8", xml_declaration=False)
    print("%d messages filled" % filled)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
