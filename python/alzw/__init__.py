"""alzw: .alzw frames from Python, over the library's C calls (libalzw.so.0.5).

    import alzw
    packed = alzw.compress(data, level=6, threads=0)
    assert alzw.decompress(packed) == data
    with alzw.open("notes.txt.alzw", "rt", encoding="utf-8") as f:
        for line in f: ...

The frames are the program's: alzw.compress(data, level=N) equals
`alzw -c -N`, and either reads the other's files. Importing alzw registers
"alzw" (suffix .alzw) as an fsspec compression when fsspec is installed;
alzw.dask reads one large .alzw text file in partitions on dask's workers.
"""

from ._lib import AlzwError, lib as _clib
from ._coders import Compressor, Decompressor, compress, decompress
from ._file import AlzwFile, open
from ._blocks import Block, block_index, read_blocks, restore_block

__version__ = _clib.alzw_version_string().decode()

__all__ = [
    "AlzwError", "AlzwFile", "Block", "Compressor", "Decompressor", "block_index", "compress",
    "decompress", "open", "read_blocks", "restore_block", "is_frame", "register_with_dask",
]


def is_frame(data):
    """True when `data` begins with the frame's magic number (a prefix check only)."""
    head = bytes(data[:4])
    return bool(_clib.alzw_is_frame(head, len(head)))


def _register_with_fsspec():
    try:
        import fsspec.compression
    except ImportError:
        return
    if "alzw" not in fsspec.compression.compr:
        fsspec.compression.register_compression("alzw", _fsspec_file, "alzw")


def _fsspec_file(infile, mode="rb", **kwargs):
    return AlzwFile(infile, mode, **kwargs)


def register_with_dask(sizeof):
    """The package's "dask.sizeof" entry point. dask loads that group in every process that
    imports dask.sizeof, each distributed worker among them, and fsspec has no entry point
    for compressions: importing alzw to reach this call registers "alzw" there. alzw adds
    no sizes of its own."""


_register_with_fsspec()
