"""One-shot and incremental coding of .alzw frames, as zlib, bz2 and lzma offer it."""

import ctypes

from . import _lib
from ._lib import lib, AlzwError, InBuffer, OutBuffer

# Restored or packed bytes are gathered in pieces of this size when the
# result's size is not known beforehand.
_PIECE = 1 << 20

# Less input than this is coded on the calling thread by the one-shot calls:
# starting the workers (about a millisecond) would cost more than they save.
_THREADED_FROM = 1 << 20


def _frame_options(level, threads, block_size, size_hint=0):
    options = _lib.level_options(level)
    if block_size is not None:
        if not isinstance(block_size, int) or not 1 <= block_size <= _lib.MAX_BLOCK_SIZE:
            raise ValueError(f"alzw: block_size must be 1 to {_lib.MAX_BLOCK_SIZE}")
        options.block_size = block_size
    options.workers = _lib.workers_for(threads)
    options.size_hint = size_hint
    return options


class _Output:
    """Room the library writes into: a bytearray that grows, filled up to `used`."""

    __slots__ = ("room", "used")

    def __init__(self, size):
        self.room = bytearray(max(size, 1))
        self.used = 0

    def buffer(self):
        if self.used == len(self.room):
            self.room.extend(bytes(len(self.room)))
        free = len(self.room) - self.used
        array = (ctypes.c_char * len(self.room)).from_buffer(self.room)
        return OutBuffer(ctypes.addressof(array), self.used + free, self.used), array

    def take(self):
        result = bytes(memoryview(self.room)[: self.used])
        self.room = bytearray(1)
        self.used = 0
        return result


def _run(call, output, *before):
    """Calls `call(*before, out)` until it stops asking for room; returns its status."""
    while True:
        out, array = output.buffer()
        status = call(*before, ctypes.byref(out))
        output.used = out.pos
        del array
        if status != _lib.NEEDS_OUTPUT:
            return status


class Compressor:
    """Packs data given piece by piece into one frame, as lzma.LZMACompressor:
    compress() returns the frame bytes ready so far, flush() the rest.

    The frame is the same for any split of the data, any `threads`, and equals
    what `alzw -c -LEVEL` writes. Blocks are coded only once a whole block
    (16 MiB at most levels) has arrived, so compress() often returns b"".
    """

    def __init__(self, level=6, threads=0, *, block_size=None, size_hint=0):
        options = _frame_options(level, threads, block_size, size_hint)
        self._encoder = _lib.Handle(lib.alzw_frame_encoder_create, lib.alzw_frame_encoder_free)
        _lib.check(lib.alzw_frame_encoder_start(self._encoder.pointer, ctypes.byref(options)))
        self._finished = False

    def compress(self, data):
        if self._finished:
            raise ValueError("alzw: compress() after flush()")
        pointer, size, keep = _lib.address(data)
        output = _Output(min(size, _PIECE) + 64)
        source = InBuffer(pointer, size, 0)
        status = _run(lib.alzw_frame_encoder_compress, output, self._encoder.pointer,
                      ctypes.byref(source))
        del keep
        if status != _lib.NEEDS_INPUT:
            raise AlzwError(status)
        return output.take()

    def flush(self):
        if self._finished:
            raise ValueError("alzw: flush() twice")
        self._finished = True
        output = _Output(_PIECE)
        status = _run(lib.alzw_frame_encoder_finish, output, self._encoder.pointer)
        self._encoder.close()
        _lib.check(status)
        return output.take()


class Decompressor:
    """Restores one frame given piece by piece, as lzma.LZMADecompressor:
    decompress(data, max_length=-1) returns what is restored so far; `eof`
    tells that the frame's trailer was read and checked, and `unused_data`
    holds the bytes after it. Damage raises AlzwError, after the bytes of
    the blocks before it were returned: the checksum is known only at the end.
    """

    def __init__(self, threads=0):
        self._decoder = _lib.Handle(lib.alzw_frame_decoder_create, lib.alzw_frame_decoder_free)
        _lib.check(lib.alzw_frame_decoder_start(self._decoder.pointer,
                                                _lib.workers_for(threads), 1))
        self._pending = b""
        self.eof = False
        self.unused_data = b""
        self.needs_input = True

    def decompress(self, data, max_length=-1):
        if self.eof:
            raise EOFError("alzw: already at the end of the frame")
        data = self._pending + bytes(data) if self._pending else bytes(data)
        source = InBuffer(ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p), len(data), 0)
        limit = max_length if max_length is not None and max_length >= 0 else None
        pieces = []
        got = 0
        status = _lib.NEEDS_OUTPUT
        while limit is None or got < limit:
            size = _PIECE if limit is None else min(_PIECE, limit - got)
            room = ctypes.create_string_buffer(size)
            out = OutBuffer(ctypes.cast(room, ctypes.c_void_p), size, 0)
            status = lib.alzw_frame_decoder_decompress(self._decoder.pointer,
                                                       ctypes.byref(source), ctypes.byref(out), 0)
            if out.pos:
                pieces.append(room.raw[: out.pos])
                got += out.pos
            if status != _lib.NEEDS_OUTPUT:
                break
        rest = data[source.pos:]
        if status == _lib.OK:
            self.eof = True
            self.unused_data = rest
            self._pending = b""
            self.needs_input = False
            self._decoder.close()
        elif status in (_lib.NEEDS_INPUT, _lib.NEEDS_OUTPUT):
            self._pending = rest
            self.needs_input = status == _lib.NEEDS_INPUT
        else:
            raise AlzwError(status)
        return b"".join(pieces)


def compress(data, level=6, threads=0, *, block_size=None):
    """The frame of `data`: the bytes `alzw -c -LEVEL` writes for it."""
    pointer, size, keep = _lib.address(data)
    options = _frame_options(level, threads, block_size, size)
    if size < _THREADED_FROM:
        options.workers = 0
    bound = lib.alzw_frame_bound(size, options.block_size, ctypes.byref(options.settings))
    encoder = _lib.Handle(lib.alzw_frame_encoder_create, lib.alzw_frame_encoder_free)
    try:
        _lib.check(lib.alzw_frame_encoder_start(encoder.pointer, ctypes.byref(options)))
        output = _Output(bound)
        source = InBuffer(pointer, size, 0)
        status = _run(lib.alzw_frame_encoder_compress, output, encoder.pointer,
                      ctypes.byref(source))
        if status != _lib.NEEDS_INPUT:
            raise AlzwError(status)
        _lib.check(_run(lib.alzw_frame_encoder_finish, output, encoder.pointer))
        return output.take()
    finally:
        encoder.close()
        del keep


def _decompress_ended(decoder, source, out):
    return lib.alzw_frame_decoder_decompress(decoder, source, out, 1)


def decompress(data, threads=0):
    """The plain bytes of the frames that are the whole of `data`, one after another.

    Raises AlzwError (with the library's name for the damage: "bad_checksum",
    "frame_cut_short", "not_a_frame", ...) unless every frame is whole and its
    checksum right: no byte of a damaged input is returned.
    """
    pointer, size, keep = _lib.address(data)
    decoder = _lib.Handle(lib.alzw_frame_decoder_create, lib.alzw_frame_decoder_free)
    try:
        workers = _lib.workers_for(threads) if size >= _THREADED_FROM else 0
        _lib.check(lib.alzw_frame_decoder_start(decoder.pointer, workers, 0))
        output = _Output(max(4 * size, 1 << 16))
        source = InBuffer(pointer, size, 0)
        status = _run(_decompress_ended, output, decoder.pointer, ctypes.byref(source))
        _lib.check(status)
        return output.take()
    finally:
        decoder.close()
        del keep
