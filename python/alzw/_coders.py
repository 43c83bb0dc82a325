"""One-shot and incremental coding of .alzw frames, as zlib, bz2 and lzma offer it."""

import ctypes
import sys

from . import _lib
from ._lib import lib, AlzwError, InBuffer, OutBuffer

# Output is gathered through a buffer of this size, a copy a piece: cheaper than growing one
# large buffer, whose fresh zeroed pages cost as much again as the copies.
_PIECE = 4 << 20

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


def _drain(call, *before, room=_PIECE, limit=None):
    """Calls `call(*before, out)` while it asks for room, up to `limit` bytes out when given.
    Returns its last status and the bytes it wrote."""
    buffer = ctypes.create_string_buffer(room)
    address = ctypes.addressof(buffer)
    pieces = []
    got = 0
    while True:
        size = room if limit is None else min(room, limit - got)
        out = OutBuffer(address, size, 0)
        status = call(*before, ctypes.byref(out))
        if out.pos:
            pieces.append(ctypes.string_at(address, out.pos))
            got += out.pos
        if status != _lib.NEEDS_OUTPUT or (limit is not None and got >= limit):
            return status, b"".join(pieces)


def _room_for(size):
    return max(1 << 16, min(_PIECE, size + 1024))


class Compressor:
    """Packs data given piece by piece into one frame, as lzma.LZMACompressor:
    compress() returns the frame bytes ready so far, flush() the rest.

    The frame is the same for any split of the data, any `threads`, and equals
    what `alzw -c -LEVEL` writes. Blocks are coded only once a whole block
    (16 MiB at most levels) has arrived, so compress() often returns b"".
    """

    def __init__(self, level=_lib.DEFAULT_LEVEL, threads=0, *, block_size=None, size_hint=0):
        options = _frame_options(level, threads, block_size, size_hint)
        self._encoder = _lib.Handle(lib.alzw_frame_encoder_create, lib.alzw_frame_encoder_free)
        _lib.check(lib.alzw_frame_encoder_start(self._encoder.pointer, ctypes.byref(options)))
        self._finished = False

    def compress(self, data):
        if self._finished:
            raise ValueError("alzw: compress() after flush()")
        pointer, size, keep = _lib.address(data)
        source = InBuffer(pointer, size, 0)
        status, packed = _drain(lib.alzw_frame_encoder_compress, self._encoder.pointer,
                                ctypes.byref(source), room=_room_for(size))
        del keep
        if status != _lib.NEEDS_INPUT:
            raise AlzwError(status)
        return packed

    def flush(self):
        if self._finished:
            raise ValueError("alzw: flush() twice")
        self._finished = True
        status, packed = _drain(lib.alzw_frame_encoder_finish, self._encoder.pointer)
        self._encoder.close()
        _lib.check(status)
        return packed


class Decompressor:
    """Restores one frame given piece by piece, as lzma.LZMADecompressor:
    decompress(data, max_length=-1) returns what is restored so far; `eof`
    tells that the frame's trailer was read and checked, and `unused_data`
    holds the bytes after it. Damage raises AlzwError, after the bytes of
    the blocks before it were returned: the checksum is known only at the end.
    A cut frame raises nothing here: as with lzma, more input may follow.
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
            raise EOFError("Already at end of stream")  # lzma's words
        data = self._pending + bytes(data) if self._pending else bytes(data)
        source = InBuffer(ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p), len(data), 0)
        limit = max_length if max_length is not None and max_length >= 0 else None
        if limit == 0:
            self._pending = data
            self.needs_input = False
            return b""
        status, restored = _drain(_decompress_going_on, self._decoder.pointer,
                                  ctypes.byref(source), room=_room_for(4 * len(data)),
                                  limit=limit)
        rest = data[source.pos :]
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
            raise _lib.decoder_error(self._decoder.pointer, status)
        return restored


def _decompress_going_on(decoder, source, out):
    return lib.alzw_frame_decoder_decompress(decoder, source, out, 0)


def _decompress_ended(decoder, source, out):
    return lib.alzw_frame_decoder_decompress(decoder, source, out, 1)


def compress(data, level=_lib.DEFAULT_LEVEL, threads=0, *, block_size=None, content_size=True):
    """The frame of `data`: the bytes `alzw -c -LEVEL FILE` writes for a file
    holding it, with its size in the header (content_size=False: without,
    as a Compressor or a pipe writes it)."""
    pointer, size, keep = _lib.address(data)
    options = _frame_options(level, threads, block_size, size)
    if content_size:
        options.has_content_size = 1
        options.content_size = size
    if size < _THREADED_FROM:
        options.workers = 0
    encoder = _lib.Handle(lib.alzw_frame_encoder_create, lib.alzw_frame_encoder_free)
    try:
        _lib.check(lib.alzw_frame_encoder_start(encoder.pointer, ctypes.byref(options)))
        source = InBuffer(pointer, size, 0)
        status, packed = _drain(lib.alzw_frame_encoder_compress, encoder.pointer,
                                ctypes.byref(source), room=_room_for(size))
        if status != _lib.NEEDS_INPUT:
            raise AlzwError(status)
        status, rest = _drain(lib.alzw_frame_encoder_finish, encoder.pointer,
                              room=_room_for(size))
        _lib.check(status)
        return packed + rest
    finally:
        encoder.close()
        del keep


def decompress(data, threads=0):
    """The plain bytes of the frames that are the whole of `data`, one after another
    (b"" for no bytes at all, as gzip.decompress).

    Raises EOFError when `data` ends inside a frame, and AlzwError (an OSError, with the
    library's name for the damage: "bad_checksum", "not_a_frame", ...) unless every frame is
    whole and its checksum right: no byte of a damaged or cut input is returned.
    """
    pointer, size, keep = _lib.address(data)
    if size == 0:
        return b""
    decoder = _lib.Handle(lib.alzw_frame_decoder_create, lib.alzw_frame_decoder_free)
    result = _Result(_first_guess(pointer, size))
    try:
        workers = _lib.workers_for(threads) if size >= _THREADED_FROM else 0
        _lib.check(lib.alzw_frame_decoder_start(decoder.pointer, workers, 0))
        source = InBuffer(pointer, size, 0)
        while True:
            out = OutBuffer(result.address + result.used, result.room - result.used, 0)
            status = lib.alzw_frame_decoder_decompress(decoder.pointer, ctypes.byref(source),
                                                       ctypes.byref(out), 1)
            result.used += out.pos
            if status != _lib.NEEDS_OUTPUT:
                break
            result.grow()
        if status != _lib.OK:
            raise _lib.decoder_error(decoder.pointer, status)
        return result.take()
    finally:
        result.close()
        decoder.close()
        del keep


# The most the one-shot restore sets aside before it has restored anything: the frame
# decoder's own memory limit (alzw::kDefaultMemoryLimit). A header may record any content
# size; past this the result grows as bytes arrive, so a lying one costs no more.
_FIRST_AT_MOST = 1280 << 20


def _first_guess(pointer, size):
    """The room to start with: the first frame's content size when its header records one,
    else four times the input."""
    reader = _lib.Handle(lib.alzw_frame_reader_create, lib.alzw_frame_reader_free)
    try:
        wanted = lib.alzw_frame_reader_wanted(reader.pointer)
        header = _lib.FrameHeader()
        if (wanted <= size and lib.alzw_frame_reader_take(reader.pointer, pointer, wanted) ==
                _lib.OK and lib.alzw_frame_reader_header(reader.pointer, ctypes.byref(header))
                and header.has_content_size):
            guess = header.content_size
        else:
            guess = 4 * size
    finally:
        reader.close()
    return max(1 << 12, min(guess, _FIRST_AT_MOST))


def _huge_pages_for():
    """madvise(MADV_HUGEPAGE) where Linux has it, as codec/zeroed_array.h asks for its tables:
    a large result then faults in 2 MiB pages, not 4 KiB ones (a tenth of the restore's time
    on 100 MB went to those faults)."""
    try:
        advise = ctypes.CDLL(None, use_errno=True).madvise
    except (OSError, AttributeError):
        return lambda address, size: None
    advise.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int)
    huge, advice = 2 << 20, 14  # MADV_HUGEPAGE

    def advise_huge(address, size):
        first = -(-address // huge) * huge
        last = (address + size) // huge * huge
        if sys.platform.startswith("linux") and last > first:
            advise(first, last - first, advice)  # only advice: a refusal changes nothing

    return advise_huge


_advise_huge = _huge_pages_for()

if sys.implementation.name == "cpython":
    _api = ctypes.pythonapi
    _api.PyBytes_FromStringAndSize.restype = ctypes.c_void_p
    _api.PyBytes_FromStringAndSize.argtypes = (ctypes.c_void_p, ctypes.c_ssize_t)
    _api.PyBytes_AsString.restype = ctypes.c_void_p
    _api.PyBytes_AsString.argtypes = (ctypes.c_void_p,)
    _api._PyBytes_Resize.restype = ctypes.c_int
    _api._PyBytes_Resize.argtypes = (ctypes.POINTER(ctypes.c_void_p), ctypes.c_ssize_t)
    _api.Py_DecRef.argtypes = (ctypes.c_void_p,)

    class _Result:
        """A bytes object the decoder writes into, as zlib builds its result: made without
        zeroing, grown and at last cut to size in place (realloc), so no byte is copied.
        Until take() no Python code holds it, so that its bytes may still change."""

        def __init__(self, room):
            self._object = ctypes.c_void_p(_api.PyBytes_FromStringAndSize(None, room))
            if not self._object:
                raise MemoryError("alzw: no memory for the result")
            self.room = room
            self.used = 0
            self.address = _api.PyBytes_AsString(self._object)
            _advise_huge(self.address, room)

        def grow(self):
            self._resize(self.room * 2)
            _advise_huge(self.address, self.room)

        def _resize(self, room):
            if _api._PyBytes_Resize(ctypes.byref(self._object), room) != 0:
                self._object = ctypes.c_void_p()  # freed by the failed resize
                raise MemoryError("alzw: no memory for the result")
            self.room = room
            self.address = _api.PyBytes_AsString(self._object)

        def take(self):
            if self.used == 0:
                return b""
            if self.used != self.room:
                self._resize(self.used)
            taken = ctypes.cast(self._object, ctypes.py_object).value
            self.close()
            return taken

        def close(self):
            if self._object:
                _api.Py_DecRef(self._object)
                self._object = ctypes.c_void_p()
else:
    class _Result:
        """A bytearray the decoder writes into, grown in place; take() copies it once."""

        def __init__(self, room):
            self._buffer = bytearray(room)
            self.room = room
            self.used = 0
            self._pin()

        def _pin(self):
            self.address = ctypes.addressof((ctypes.c_char * self.room).from_buffer(self._buffer))

        def grow(self):
            self._buffer.extend(bytes(self.room))
            self.room *= 2
            self._pin()

        def take(self):
            return bytes(memoryview(self._buffer)[: self.used])

        def close(self):
            self._buffer = None
