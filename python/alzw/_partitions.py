"""Lines of a .alzw text file in partitions of whole blocks, each restored on its own.

A line belongs to the partition where the delimiter before it begins (the
file's first line to the first partition): a partition skips the part of a
line it begins inside and restores the blocks after its own until the line
under way at its end is finished, so no line is lost or doubled.
"""

import io
import re

from ._blocks import read_blocks, read_payload, restore_block_start

# The plain bytes of a block first restored to finish a line, growing 16 times a try: a line
# usually ends early in the next block, and restoring the rest of it would double the work.
_FIRST_LOOK = 4096


def partition_blocks(blocks, blocksize=None):
    """Groups consecutive blocks into partitions of at least `blocksize` plain bytes each (the
    last may be smaller; None: one block a partition). Returns (first, end) index pairs."""
    if not blocks:
        return [(0, 0)]
    ranges = []
    first = 0
    plain = 0
    for i, block in enumerate(blocks):
        plain += block.plain_size
        if blocksize is None or plain >= blocksize:
            ranges.append((first, i + 1))
            first, plain = i + 1, 0
    if first < len(blocks):
        ranges.append((first, len(blocks)))
    return ranges


# What str.splitlines() splits at besides "\n".
_OTHER_BREAKS = re.compile("[\r\x0b\x0c\x1c\x1d\x1e\x85\u2028\u2029]")


def split_lines(text, delimiter):
    """The lines of `text`, each with the delimiter that ends it (the last may have none)."""
    if delimiter == "\n" and not _OTHER_BREAKS.search(text):
        return text.splitlines(keepends=True)  # the same lines, in half the time
    pieces = text.split(delimiter)
    lines = [piece + delimiter for piece in pieces[:-1]]
    if pieces[-1]:
        lines.append(pieces[-1])
    return lines


# The delimiters that dask.bag.read_text hands to Python's newline handling (None and "" are
# universal newlines, None translating them to "\n"); a partition is cut after a "\n" for
# None and "", which no other line ending of theirs ends inside.
NEWLINES = (None, "", "\n", "\r", "\r\n")


def cut_delimiter(linedelimiter, encoding):
    """The bytes after which partitions of a file with these line endings are cut."""
    return linedelimiter.encode(encoding) if linedelimiter else b"\n"


def text_lines(text, linedelimiter):
    """The lines of `text` as dask.bag.read_text splits them, each with its line ending."""
    if linedelimiter is None or linedelimiter == "":
        if "\r" not in text:
            return split_lines(text, "\n")  # the same lines, faster
        # (A StringIO given "\r" or "\r\n" would also write "\n" as that.)
        return io.StringIO(text, newline=linedelimiter).readlines()
    return split_lines(text, linedelimiter)


def partition_bytes(fp, blocks, first, end, delimiter):
    """The bytes of the lines that belong to blocks[first:end] of `fp`: from just after the
    first delimiter that begins at or after their first byte (from the start, for the file's
    first block) to the end of the first delimiter that begins after their last byte (or the
    end of the file)."""
    if first == end:
        return b""
    data = read_blocks(fp, blocks[first:end])
    # The line under way at the end goes on into the blocks after these.
    data, stop = _finish_line(fp, blocks, end, data, delimiter)
    if blocks[first].plain_offset == 0:
        start = 0
    else:
        found = data.find(delimiter)
        start = len(data) if found < 0 else found + len(delimiter)
    return bytes(data[start:stop]) if start < stop else b""


def _finish_line(fp, blocks, following, data, delimiter):
    """Appends to `data` the start of the blocks from `following` on, up to the end of the first
    delimiter that begins after its bytes; returns it and that end (the end of the file when no
    delimiter follows)."""
    mine = len(data)
    while following < len(blocks):
        block = blocks[following]
        payload = read_payload(fp, block)
        # A block with a plain check is verified only whole: restored once, not in tries.
        count = _FIRST_LOOK if block.plain_check is None else block.plain_size
        while True:
            piece = restore_block_start(block, payload, count)
            # A delimiter of several bytes may begin in the bytes already there.
            context = max(len(data) - (len(delimiter) - 1), mine)
            found = (data[context:] + piece).find(delimiter)
            if found >= 0 or len(piece) == block.plain_size:
                data += piece
                if found >= 0:
                    return data, context + found + len(delimiter)
                break
            count *= 16
        following += 1
    return data, len(data)
