#!/usr/bin/env python3
"""Builds the guide's manifest.json from guide.json and the documents' bytes.

guide.json names the documents, their section ids and languages; the section
titles, offsets, sizes and digests come from the files themselves, so the
manifest always describes exactly the bytes that are compiled in. A section
starts at a line beginning with "## " outside fenced code and runs up to the
next one; the text before the first heading is the document's preamble.
"""
import datetime
import hashlib
import json
import os
import sys


def sections_of(data, name):
    """(title, offset, bytes) of every level-2 heading section of data."""
    starts = []
    in_fence = False
    pos = 0
    for line in data.splitlines(keepends=True):
        if line.startswith(b"```"):
            in_fence = not in_fence
        elif not in_fence and line.startswith(b"## "):
            title = line[3:].rstrip(b"\r\n").decode("utf-8").strip()
            starts.append((title, pos))
        pos += len(line)
    if in_fence:
        sys.exit(f"{name}: unclosed code fence")
    if not starts or starts[0][1] == 0:
        sys.exit(f"{name}: a document needs a preamble before its first section")
    result = []
    for i, (title, offset) in enumerate(starts):
        end = starts[i + 1][1] if i + 1 < len(starts) else len(data)
        result.append((title, offset, end - offset))
    return result


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: makemanifest.py GUIDE_JSON SOURCE_ROOT OUT")
    guide_path, root, out_path = sys.argv[1:]
    with open(guide_path, encoding="utf-8") as f:
        guide = json.load(f)

    docs = []
    for doc in guide["docs"]:
        path = os.path.join(root, doc["file"])
        with open(path, "rb") as f:
            data = f.read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError as e:
            sys.exit(f"{path}: not UTF-8 ({e})")
        found = sections_of(data, path)
        declared = doc["sections"]
        if len(found) != len(declared):
            sys.exit(f"{path}: {len(found)} sections found, {len(declared)} declared")
        sections = []
        for entry, (title, offset, size) in zip(declared, found):
            sid, _, lang = entry.partition(":")
            body = data[offset:offset + size]
            sections.append({
                "id": sid,
                "title": title,
                "offset": offset,
                "bytes": size,
                "lang": lang or "neutral",
                "sha256": hashlib.sha256(body).hexdigest(),
            })
        docs.append({
            "id": doc["id"],
            "title": doc["title"],
            "file": doc["file"],
            "bytes": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
            "langs": doc["langs"],
            "sections": sections,
        })

    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = (datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch
            else datetime.datetime.now().astimezone())
    manifest = {
        "format": guide["format"],
        "appVersion": guide["appVersion"],
        "rpcVersion": guide["rpcVersion"],
        "generatedAt": when.replace(microsecond=0).isoformat(),
        "langs": guide["langs"],
        "plan": guide["plan"],
        "docs": docs,
    }
    with open(out_path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=2)
        f.write("\n")
    os.replace(out_path + ".tmp", out_path)


if __name__ == "__main__":
    main()
