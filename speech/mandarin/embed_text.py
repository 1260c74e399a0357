#!/usr/bin/env python3
"""Writes a C++ source that holds a text file as a NUL-terminated array of bytes.

    embed_text.py NAME INPUT OUTPUT    ->  extern const unsigned char NAME[] = {...};
"""
import sys


def main():
    name, source, target = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    if b"\0" in data:
        sys.exit(f"{source} holds a NUL byte")
    rows = [", ".join(str(b) for b in data[k:k + 24]) for k in range(0, len(data), 24)]
    with open(target, "w", encoding="ascii") as out:
        out.write(f"// Made from {source.rsplit('/', 1)[-1]} by embed_text.py.\n")
        out.write(f"extern const unsigned char {name}[];\nconst unsigned char {name}[] = {{\n")
        for row in rows:
            out.write(f"    {row},\n")
        out.write("    0};\n")


if __name__ == "__main__":
    main()
