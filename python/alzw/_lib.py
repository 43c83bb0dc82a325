"""The shared library libalzw.so.0.5 and the prototypes of its C calls (alzw/alzw_c.h).

ctypes releases the GIL for every call into the library, so other Python
threads run while a large buffer is coded.
"""

import ctypes
import os
import pathlib

_HERE = pathlib.Path(__file__).resolve().parent


def _candidates():
    # An explicit path first, then a copy installed with the package, then the
    # build trees of the source checkout this package lies in, then the
    # system's loader (LD_LIBRARY_PATH, ldconfig after `cmake --install`).
    named = os.environ.get("ALZW_LIBRARY")
    if named:
        yield named
        return
    yield str(_HERE / "libalzw.so.0.5")
    source_root = _HERE.parent.parent
    for preset in ("release", "test"):
        yield str(source_root / "build" / preset / "libalzw.so.0.5")
    yield "libalzw.so.0.5"


def _load():
    tried = []
    for path in _candidates():
        if os.sep in path and not os.path.exists(path):
            tried.append(path)
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{path} ({error})")
    raise ImportError(
        "alzw: cannot load libalzw.so.0.5; build it (cmake --preset release && "
        "cmake --build --preset release) or set ALZW_LIBRARY. Tried: " + "; ".join(tried)
    )


lib = _load()

c_size = ctypes.c_size_t
c_u64 = ctypes.c_uint64
c_status = ctypes.c_int


class Settings(ctypes.Structure):
    _fields_ = [
        ("adaptive", ctypes.c_int),
        ("max_width", ctypes.c_int),
        ("keep_threshold", ctypes.c_uint32),
        ("keep_width", ctypes.c_int32),
        ("check_interval", ctypes.c_int32),
        ("trigger_level", ctypes.c_int32),
    ]


class FrameHeader(ctypes.Structure):
    _fields_ = [
        ("settings", Settings),
        ("block_size", ctypes.c_uint32),
        ("has_content_size", ctypes.c_int),
        ("content_size", ctypes.c_uint64),
    ]


class FrameOptions(ctypes.Structure):
    _fields_ = [
        ("settings", Settings),
        ("block_size", ctypes.c_uint32),
        ("auto_settings", ctypes.c_int),
        ("workers", ctypes.c_uint),
        ("size_hint", ctypes.c_uint64),
        ("has_content_size", ctypes.c_int),
        ("content_size", ctypes.c_uint64),
        ("lookahead", ctypes.c_int),
    ]


class BlockInfo(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("plain_size", ctypes.c_uint32),
        ("packed_size", ctypes.c_uint32),
        ("own_settings", ctypes.c_int),
        ("settings", Settings),
        ("has_plain_check", ctypes.c_int),
        ("plain_check", ctypes.c_uint32),
    ]


class InBuffer(ctypes.Structure):
    _fields_ = [("src", ctypes.c_void_p), ("size", c_size), ("pos", c_size)]


class OutBuffer(ctypes.Structure):
    _fields_ = [("dst", ctypes.c_void_p), ("size", c_size), ("pos", c_size)]


# The values of alzw_status and alzw_frame_part that this package acts on.
OK = 0
NEEDS_INPUT = 1
NEEDS_OUTPUT = 2
CUT_SHORT = 4
NOT_A_FRAME = 20
BAD_BLOCK = 23
FRAME_CUT_SHORT = 26
TRAILING_DATA = 27
PART_BLOCK_START = 1
PART_PAYLOAD = 3
PART_DONE = 5
BLOCK_STORED = 2
MAX_BLOCK_SIZE = 1 << 28

_p = ctypes.POINTER
_vp = ctypes.c_void_p


def _declare(name, restype, *argtypes):
    function = getattr(lib, name)
    function.restype = restype
    function.argtypes = argtypes


_declare("alzw_status_name", ctypes.c_char_p, c_status)
_declare("alzw_describe", ctypes.c_char_p, c_status)
_declare("alzw_version_string", ctypes.c_char_p)
_declare("alzw_level_options", FrameOptions, ctypes.c_int)
_declare("alzw_settings_validate_wide", c_status, _p(Settings))
_declare("alzw_frame_bound", c_size, c_size, ctypes.c_uint32, _p(Settings))
_declare("alzw_compress_frame", c_status, _vp, c_size, _p(FrameHeader), _vp, c_size, _p(c_size))
_declare("alzw_is_frame", ctypes.c_int, _vp, c_size)
_declare("alzw_frame_checksum", c_u64, _vp, c_size)

_declare("alzw_frame_encoder_create", _vp)
_declare("alzw_frame_encoder_free", None, _vp)
_declare("alzw_frame_encoder_start", c_status, _vp, _p(FrameOptions))
_declare("alzw_frame_encoder_compress", c_status, _vp, _p(InBuffer), _p(OutBuffer))
_declare("alzw_frame_encoder_finish", c_status, _vp, _p(OutBuffer))

_declare("alzw_frame_decoder_create", _vp)
_declare("alzw_frame_decoder_free", None, _vp)
_declare("alzw_frame_decoder_start", c_status, _vp, ctypes.c_uint, ctypes.c_int)
_declare(
    "alzw_frame_decoder_decompress", c_status, _vp, _p(InBuffer), _p(OutBuffer), ctypes.c_int
)
_declare("alzw_frame_decoder_header", ctypes.c_int, _vp, _p(FrameHeader))
_declare("alzw_frame_decoder_damaged_block", ctypes.c_int, _vp, _p(c_u64), _p(c_u64))

_declare("alzw_frame_reader_create", _vp)
_declare("alzw_frame_reader_free", None, _vp)
_declare("alzw_frame_reader_part", ctypes.c_int, _vp)
_declare("alzw_frame_reader_wanted", c_size, _vp)
_declare("alzw_frame_reader_take", c_status, _vp, _vp, c_size)
_declare("alzw_frame_reader_skip_payload", c_status, _vp)
_declare("alzw_frame_reader_header", ctypes.c_int, _vp, _p(FrameHeader))
_declare("alzw_frame_reader_block", None, _vp, _p(BlockInfo))
_declare("alzw_z_decoder_create", _vp)
_declare("alzw_z_decoder_free", None, _vp)
_declare("alzw_z_decoder_start", c_status, _vp)
_declare("alzw_z_decoder_decompress", c_status, _vp, _p(InBuffer), _p(OutBuffer), ctypes.c_int)
_declare("alzw_restore_block", c_status, _p(BlockInfo), _vp, c_size, _vp, c_size, _p(c_size))
_declare("alzw_restore_block_start", c_status, _p(BlockInfo), _vp, c_size, _vp, c_size,
         _p(c_size))


def _shown(filename):
    return os.fsdecode(filename) if isinstance(filename, (str, bytes, os.PathLike)) else str(filename)


class AlzwError(OSError):
    """Damage, or a status the library returned: `name` is its name ("bad_checksum"), `status`
    its value. An OSError, as gzip.BadGzipFile; a stream that is merely cut short raises
    EOFError instead, as gzip does.

    `filename` names the file it came from, when known. For a damaged block
    ("bad_block"), `block` is its number, counted from 1 over every frame of the
    file (as `alzw -l -v` numbers them), and `offset` the file offset of its
    block header's first byte, as the program says them: "damaged block 3 at
    byte 1048611"; both are None when not known, and for any other status.
    """

    def __init__(self, status, context="", *, filename=None, block=None, offset=None):
        self.status = status
        self.name = lib.alzw_status_name(status).decode()
        self.context = context
        self.block = block
        self.offset = offset
        description = lib.alzw_describe(status).decode()
        if block is not None:
            description += f" {block} at byte {offset}"
        parts = [_shown(filename)] if filename else []
        parts += [context] if context else []
        self._message = ": ".join(parts + [self.name, description])
        super().__init__(self._message)
        self.filename = filename

    def __str__(self):
        # OSError's own text would show its errno and strerror, which are None here.
        return self._message

    def in_file(self, filename):
        """The same error, naming `filename`."""
        return _rebuilt(self.status, self.context, filename, self.block, self.offset)

    def __reduce__(self):
        # Made again from its fields, not its text, as when a dask worker sends it back.
        return _rebuilt, (self.status, self.context, self.filename, self.block, self.offset)


def _rebuilt(status, context, filename, block, offset):
    return AlzwError(status, context, filename=filename, block=block, offset=offset)


def check(status, context=""):
    if status != OK:
        raise AlzwError(status, context)


# gzip's words for a stream that ends too soon.
_CUT = "Compressed file ended before the end-of-stream marker was reached"


def cut_error(filename=None):
    return EOFError(f"{_shown(filename)}: {_CUT}" if filename else _CUT)


def decoder_error(decoder, status, filename=None, start=0):
    """The exception for a frame decoder's failure `status`: EOFError for a cut, else an
    AlzwError, a damaged block named by its number and its offset: from the decoder's first
    byte, plus `start`, where that byte lies in the file."""
    if status in (FRAME_CUT_SHORT, CUT_SHORT):
        return cut_error(filename)
    number, offset = c_u64(0), c_u64(0)
    if status == BAD_BLOCK and lib.alzw_frame_decoder_damaged_block(
            decoder, ctypes.byref(number), ctypes.byref(offset)):
        return AlzwError(status, filename=filename, block=number.value,
                         offset=start + offset.value)
    return AlzwError(status, filename=filename)


class Handle:
    """Owns one handle of the library, freed when it goes away or on close()."""

    __slots__ = ("pointer", "_free")

    def __init__(self, create, free):
        self.pointer = create()
        if not self.pointer:
            raise MemoryError("alzw: no memory for a coder")
        self._free = free

    def close(self):
        if self.pointer:
            self._free(self.pointer)
            self.pointer = None

    def __del__(self):
        self.close()


def address(buffer):
    """The address of a bytes-like object's bytes and their count, without a copy when it can.

    Returns (address, size, keep): `keep` must outlive every use of the address.
    """
    if isinstance(buffer, bytes):
        # A bytes object's storage does not move; c_char_p points straight at it.
        pointer = ctypes.c_char_p(buffer)
        return ctypes.cast(pointer, ctypes.c_void_p).value, len(buffer), pointer
    view = memoryview(buffer)
    if not view.c_contiguous:
        raise BufferError("alzw: the buffer is not contiguous")
    view = view.cast("B")
    if view.readonly:
        copy = bytes(view)
        pointer = ctypes.c_char_p(copy)
        return ctypes.cast(pointer, ctypes.c_void_p).value, len(copy), (copy, pointer)
    size = len(view)
    if size == 0:
        return None, 0, view
    array = (ctypes.c_char * size).from_buffer(view)
    return ctypes.addressof(array), size, (view, array)


_UNSIGNED_MOST = (1 << (8 * ctypes.sizeof(ctypes.c_uint))) - 1


def workers_for(threads):
    """The library's worker count for `threads`, as the program's -T: 0 is every core the
    process may use, and one thread is the calling one alone."""
    if threads is None or threads < 0:
        raise ValueError("alzw: threads must be 0 or more")
    if threads == 0:
        try:
            threads = len(os.sched_getaffinity(0))
        except (AttributeError, OSError):
            threads = os.cpu_count() or 1
    # The library takes a count above its own limit as that limit; a count past what a C
    # unsigned holds would wrap.
    return 0 if threads <= 1 else min(threads, _UNSIGNED_MOST)


# ALZW_MIN_LEVEL, ALZW_MAX_LEVEL and ALZW_DEFAULT_LEVEL of alzw_c.h, which ctypes cannot read;
# the package's tests hold them to the library's levels and the program's default.
MIN_LEVEL, MAX_LEVEL, DEFAULT_LEVEL = 1, 9, 6


def level_options(level):
    # The library's answer, so that its levels and this package's are the same: it gives a
    # level it does not have settings no coder takes.
    if isinstance(level, int) and -(1 << 31) <= level < 1 << 31:
        options = lib.alzw_level_options(level)
        if lib.alzw_settings_validate_wide(ctypes.byref(options.settings)) == OK:
            return options
    raise ValueError(f"alzw: level must be {MIN_LEVEL} to {MAX_LEVEL}")
