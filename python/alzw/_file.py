"""AlzwFile and open(): .alzw files as io objects, as gzip.GzipFile and lzma.LZMAFile."""

import builtins
import ctypes
import io
import os

from . import _lib
from ._coders import Compressor
from ._lib import lib, AlzwError, InBuffer, OutBuffer

# Frame bytes read from the underlying file at a time.
_READ_SIZE = 1 << 20


_Z_MAGIC = b"\x1f\x9d"


class _FrameReader(io.RawIOBase):
    """The restored bytes of the frames in `fp`, one after another, for an io.BufferedReader;
    or of the .Z file it is, when it begins with 1F 9D (the first bytes decide, as the
    program's -d).

    Seeking backwards starts again from the first frame, as gzip does; seeking
    forwards restores and drops the bytes in between.
    """

    def __init__(self, fp, threads, name):
        super().__init__()
        self._fp = fp
        self._name = name
        self._workers = _lib.workers_for(threads)
        self._start = fp.tell() if fp.seekable() else 0
        self._decoder = None
        self._restart()

    def _restart(self):
        if self._decoder is not None:
            self._decoder.close()
        self._decoder = None  # chosen by the first bytes
        self._data = b""
        self._source = InBuffer(None, 0, 0)
        self._input_ended = False
        self._eof = False
        self._pos = 0
        self._size = -1

    def _choose_decoder(self):
        # An empty file restores to nothing, as in gzip.
        while len(self._data) < len(_Z_MAGIC) and not self._input_ended:
            more = self._fp.read(_READ_SIZE)
            self._input_ended = not more
            self._data += more
        self._is_z = self._data.startswith(_Z_MAGIC)
        if self._is_z:
            self._decoder = _lib.Handle(lib.alzw_z_decoder_create, lib.alzw_z_decoder_free)
            _lib.check(lib.alzw_z_decoder_start(self._decoder.pointer))
        else:
            self._decoder = _lib.Handle(lib.alzw_frame_decoder_create,
                                        lib.alzw_frame_decoder_free)
            _lib.check(lib.alzw_frame_decoder_start(self._decoder.pointer, self._workers, 0))
        self._source = InBuffer(ctypes.cast(ctypes.c_char_p(self._data), ctypes.c_void_p),
                                len(self._data), 0)
        return bool(self._data)

    def _failure(self, status):
        if not self._is_z:
            return _lib.decoder_error(self._decoder.pointer, status, self._name, self._start)
        if status == _lib.CUT_SHORT:
            return _lib.cut_error(self._name)
        return AlzwError(status, ".Z file", filename=self._name)

    def readable(self):
        return True

    def seekable(self):
        return self._fp.seekable()

    def readinto(self, b):
        if self._eof:
            return 0
        with memoryview(b) as view, view.cast("B") as bytes_view:
            size = len(bytes_view)
            if size == 0:
                return 0
            room = (ctypes.c_char * size).from_buffer(bytes_view)
            try:
                return self._restore_into(ctypes.addressof(room), size)
            finally:
                del room

    def _restore_into(self, address, size):
        if self._decoder is None and not self._choose_decoder():
            self._eof = True
            self._size = 0
            return 0
        decompress = (lib.alzw_z_decoder_decompress if self._is_z else
                      lib.alzw_frame_decoder_decompress)
        out = OutBuffer(address, size, 0)
        while True:
            if self._source.pos == self._source.size and not self._input_ended:
                self._data = self._fp.read(_READ_SIZE)
                self._input_ended = not self._data
                self._source = InBuffer(
                    ctypes.cast(ctypes.c_char_p(self._data), ctypes.c_void_p), len(self._data), 0
                )
            status = decompress(self._decoder.pointer, ctypes.byref(self._source),
                                ctypes.byref(out), 1 if self._input_ended else 0)
            written = out.pos
            if status == _lib.OK:
                self._eof = True
                self._size = self._pos + written
            elif status not in (_lib.NEEDS_INPUT, _lib.NEEDS_OUTPUT) and written == 0:
                # A failure stays: the bytes before it were handed out by the calls before.
                raise self._failure(status)
            if written or status != _lib.NEEDS_INPUT:
                self._pos += written
                return written

    def tell(self):
        return self._pos

    def seek(self, offset, whence=io.SEEK_SET):
        if whence == io.SEEK_CUR:
            offset += self._pos
        elif whence == io.SEEK_END:
            if self._size < 0:
                while self.read(io.DEFAULT_BUFFER_SIZE * 16):
                    pass
            offset += self._size
        elif whence != io.SEEK_SET:
            raise ValueError(f"alzw: invalid whence ({whence})")
        if offset < self._pos:
            if not self._fp.seekable():
                raise io.UnsupportedOperation("alzw: cannot seek backwards in this file")
            self._fp.seek(self._start)
            self._restart()
        skip = bytearray(min(max(offset - self._pos, 0), _READ_SIZE))
        while self._pos < offset:
            if not self.readinto(memoryview(skip)[: min(len(skip), offset - self._pos)]):
                break
        return self._pos

    def close(self):
        if self._decoder is not None:
            self._decoder.close()
        self._data = b""
        super().close()


_MODES = {"r": "rb", "rb": "rb", "w": "wb", "wb": "wb", "x": "xb", "xb": "xb", "a": "ab",
          "ab": "ab"}


class AlzwFile(io.BufferedIOBase):
    """A .alzw file, or frames read from or written to a binary file object.

    Reading restores the frames one after another as one stream (as the
    program's -d) and raises AlzwError on damage, at the latest when the
    trailer's checksum is read, and EOFError when the file ends inside a frame:
    a reader that reaches the end of the file has had only checked bytes. A
    file that begins with 1F 9D is read as a .Z file of the classic compress,
    which no checksum covers. Writing adds one frame, which close() ends; mode
    "a" appends a frame after those already there.
    """

    def __init__(self, filename, mode="rb", *, level=_lib.DEFAULT_LEVEL, threads=0,
                 block_size=None):
        if mode not in _MODES:
            raise ValueError(f"alzw: invalid mode {mode!r}")
        mode = _MODES[mode]
        self._fp = None
        self._owns_fp = False
        self._reading = mode == "rb"
        if not self._reading:
            # Before the file is opened: a refused level, thread count or block size leaves the
            # file as it was.
            self._compressor = Compressor(level, threads, block_size=block_size)
            self._plain = 0
        if isinstance(filename, (str, bytes, os.PathLike)):
            self._fp = builtins.open(filename, mode)
            self._owns_fp = True
            self.name = os.fsdecode(filename)
        elif hasattr(filename, "read" if self._reading else "write"):
            self._fp = filename
            self.name = getattr(filename, "name", "")
        else:
            raise TypeError("alzw: filename must be a path or a file object")
        self.mode = mode
        if self._reading:
            try:
                self._raw = _FrameReader(self._fp, threads, self.name)
                self._buffer = io.BufferedReader(self._raw, buffer_size=1 << 16)
            except BaseException:
                self._close_fp()
                raise

    def _close_fp(self):
        fp, self._fp = self._fp, None
        if fp is not None and self._owns_fp:
            fp.close()

    @property
    def closed(self):
        return self._fp is None

    def close(self):
        if self._fp is None:
            return
        try:
            if self._reading:
                self._buffer.close()
            else:
                self._fp.write(self._compressor.flush())
        finally:
            self._close_fp()

    def fileno(self):
        self._check_open()
        return self._fp.fileno()

    def _check_open(self):
        if self._fp is None:
            raise ValueError("I/O operation on closed file")

    def _check_reading(self):
        self._check_open()
        if not self._reading:
            raise io.UnsupportedOperation("alzw: file not open for reading")

    def readable(self):
        self._check_open()
        return self._reading

    def writable(self):
        self._check_open()
        return not self._reading

    def seekable(self):
        self._check_open()
        return self._reading and self._buffer.seekable()

    def read(self, size=-1):
        self._check_reading()
        return self._buffer.read(size)

    def read1(self, size=-1):
        self._check_reading()
        return self._buffer.read1(size)

    def readinto(self, b):
        self._check_reading()
        return self._buffer.readinto(b)

    def readinto1(self, b):
        self._check_reading()
        return self._buffer.readinto1(b)

    def readline(self, size=-1):
        self._check_reading()
        return self._buffer.readline(size)

    def peek(self, size=0):
        self._check_reading()
        return self._buffer.peek(size)

    def seek(self, offset, whence=io.SEEK_SET):
        self._check_reading()
        return self._buffer.seek(offset, whence)

    def tell(self):
        self._check_open()
        return self._buffer.tell() if self._reading else self._plain

    def write(self, data):
        self._check_open()
        if self._reading:
            raise io.UnsupportedOperation("alzw: file not open for writing")
        with memoryview(data) as view:
            size = view.nbytes
        self._fp.write(self._compressor.compress(data))
        self._plain += size
        return size

    def flush(self):
        # A frame is written block by block: what is not yet a whole block stays until close().
        self._check_open()
        if not self._reading:
            self._fp.flush()


def open(filename, mode="rb", *, level=_lib.DEFAULT_LEVEL, threads=0, block_size=None,
         encoding=None, errors=None, newline=None):
    """Opens a .alzw file in binary ("rb", "wb", "xb", "ab") or text ("rt", "wt", "xt", "at")
    mode, as lzma.open: text mode wraps the AlzwFile in an io.TextIOWrapper."""
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"alzw: invalid mode {mode!r}")
        binary_mode = mode.replace("t", "")
    else:
        if encoding is not None or errors is not None or newline is not None:
            raise ValueError("alzw: encoding, errors and newline are for text mode only")
        binary_mode = mode
    file = AlzwFile(filename, binary_mode, level=level, threads=threads, block_size=block_size)
    if "t" in mode:
        return io.TextIOWrapper(file, io.text_encoding(encoding), errors, newline)
    return file
