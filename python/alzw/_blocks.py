"""The blocks of .alzw frames: where each lies and what it restores to, found by walking the
block headers without restoring a payload, and any block restored on its own.

The frame's layout has one home, the library: this walks it through the C
frame reader, which checks every header it is handed.
"""

import collections
import ctypes
import os

from . import _lib
from ._lib import lib, AlzwError

Block = collections.namedtuple(
    "Block",
    "frame offset packed_size plain_offset plain_size kind own_settings settings number "
    "header_offset plain_check",
    defaults=(None, None, None),
)
Block.__doc__ = """One block of a .alzw file.

frame: which frame of the file (0 for the first); offset: the file offset of
its payload; packed_size: the payload's size; plain_offset, plain_size: where
its bytes lie in the restored stream (frames one after another are one
stream); kind: 1 coded, 2 stored; own_settings: it records settings of its
own; settings: the six settings of its payload (adaptive, max_width,
keep_threshold, keep_width, check_interval, trigger_level); number: its
place in the file, counted from 1 over every frame, and header_offset: the
file offset of its block header, by which an error names a damaged block
(None in a Block made without them); plain_check: the check of its plain
bytes that the frame records (doc/FRAME.md), which restoring it verifies, or
None in a frame written without one (before alzw 0.5): such a block restored
alone is checked only for restoring exactly its plain size."""


def _settings_tuple(settings):
    return (bool(settings.adaptive), settings.max_width, settings.keep_threshold,
            settings.keep_width, settings.check_interval, settings.trigger_level)


def _read_exactly(fp, size):
    data = fp.read(size)
    while len(data) < size:
        more = fp.read(size - len(data))
        if not more:
            break
        data += more
    return data


def _walk_frame(fp, first_byte, frame, plain_offset, blocks):
    reader = _lib.Handle(lib.alzw_frame_reader_create, lib.alzw_frame_reader_free)
    try:
        info = _lib.BlockInfo()
        pending = first_byte
        # A small frame's one block lies in its header, which begins the frame.
        header_offset = fp.tell() - len(first_byte)
        while True:
            part = lib.alzw_frame_reader_part(reader.pointer)
            if part == _lib.PART_DONE:
                return plain_offset
            if part == _lib.PART_BLOCK_START:
                header_offset = fp.tell()
            if part == _lib.PART_PAYLOAD:
                lib.alzw_frame_reader_block(reader.pointer, ctypes.byref(info))
                offset = fp.tell()
                blocks.append(Block(frame, offset, info.packed_size, plain_offset,
                                    info.plain_size, info.kind, bool(info.own_settings),
                                    _settings_tuple(info.settings), len(blocks) + 1,
                                    header_offset,
                                    info.plain_check if info.has_plain_check else None))
                plain_offset += info.plain_size
                fp.seek(info.packed_size, os.SEEK_CUR)
                _lib.check(lib.alzw_frame_reader_skip_payload(reader.pointer))
                continue
            wanted = lib.alzw_frame_reader_wanted(reader.pointer)
            piece = pending + _read_exactly(fp, wanted - len(pending))
            pending = b""
            status = lib.alzw_frame_reader_take(reader.pointer, piece, len(piece))
            if status == _lib.NOT_A_FRAME and frame > 0:
                status = _lib.TRAILING_DATA  # as the frame decoder names it
            if status == _lib.BAD_BLOCK:
                raise AlzwError(status, f"frame {frame}", block=len(blocks) + 1,
                                offset=header_offset)
            if status == _lib.FRAME_CUT_SHORT:
                raise _lib.cut_error()
            if status != _lib.OK:
                raise AlzwError(status, f"frame {frame}")
    finally:
        reader.close()


def block_index(file):
    """The blocks of every frame in `file` (a path, or a seekable binary file object read from
    its current position), in order, as a list of Block.

    Every frame header, block header and trailer is read and checked (a flipped
    bit in a header, bytes after the last frame raise AlzwError; a cut, EOFError);
    no payload is read, so the trailer's checksum is not compared: a block
    restored alone is checked against its plain_check, when the frame records one.
    """
    if isinstance(file, (str, bytes, os.PathLike)):
        with open(file, "rb") as fp:
            try:
                return block_index(fp)
            except AlzwError as error:
                raise error.in_file(file) from None
    blocks = []
    plain_offset = 0
    frame = 0
    first = file.read(1)
    if not first:
        # No frame at all: cut before its first byte, as the library says of an empty input.
        raise _lib.cut_error()
    while first:
        plain_offset = _walk_frame(file, first, frame, plain_offset, blocks)
        frame += 1
        first = file.read(1)
    return blocks


def _place(block):
    if block.number is None:
        return f"block at {block.offset}"
    return f"block {block.number} at byte {block.header_offset}"


def _restore(call, block, payload, count):
    check = block.plain_check
    info = _lib.BlockInfo(block.kind, block.plain_size, block.packed_size, block.own_settings,
                          _lib.Settings(*block.settings), check is not None, check or 0)
    pointer, size, keep = _lib.address(payload)
    plain = bytearray(count)
    room = (ctypes.c_char * count).from_buffer(plain) if count else None
    written = _lib.c_size(0)
    status = call(ctypes.byref(info), pointer, size, ctypes.addressof(room) if count else None,
                  count, ctypes.byref(written))
    del room, keep
    if status == _lib.BAD_BLOCK:
        raise AlzwError(status, block=block.number, offset=block.header_offset)
    _lib.check(status, _place(block))
    del plain[written.value:]
    return plain


def restore_block(block, payload):
    """The plain bytes of `block` (a Block) from its payload, as a bytearray. Raises
    AlzwError "bad_block" when the payload does not restore exactly its plain size, or to
    bytes its plain_check refuses."""
    return _restore(lib.alzw_restore_block, block, payload, block.plain_size)


def restore_block_start(block, payload, count):
    """The first `count` plain bytes of `block` (all of them when it has fewer); "bad_block"
    when it does not restore that far. A block with a plain_check is restored whole, to be
    verified; one without restores no more of the payload than the bytes need."""
    return _restore(lib.alzw_restore_block_start, block, payload, min(count, block.plain_size))


def read_payload(fp, block):
    """The payload of `block` from the seekable binary file `fp`."""
    fp.seek(block.offset)
    payload = _read_exactly(fp, block.packed_size)
    if len(payload) != block.packed_size:
        raise _lib.cut_error()
    return payload


def read_blocks(fp, blocks):
    """The plain bytes of consecutive `blocks` of the seekable binary file `fp`, as a bytearray."""
    plain = bytearray()
    for block in blocks:
        plain += restore_block(block, read_payload(fp, block))
    return plain
