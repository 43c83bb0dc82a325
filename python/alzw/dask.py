"""Large .alzw text files read in partitions on dask's workers.

    import alzw.dask
    lines = alzw.dask.read_text("logs/*.txt.alzw", blocksize="64 MiB")   # a dask.bag.Bag
    lines.filter(lambda line: "ERROR" in line).count().compute()

read_text takes dask.bag.read_text's arguments and defaults and gives its
lines. With a blocksize, partitions are runs of whole blocks, found by walking
the block headers (alzw.block_index) and restored by each worker from the file
on its own; how lines crossing a block boundary are shared out is in
alzw._partitions. Each block is verified against the check of its plain bytes
that the frame records, so a damaged partition raises. A frame written before
those checks (alzw 0.4 and earlier) has none: its blocks are checked only for
restoring exactly their plain size, and read_text warns, unless verify=True
first reads the whole file once to compare the frame's checksum.
"""

import warnings


import dask
import dask.bag
import fsspec.core
from dask.utils import parse_bytes, system_encoding

from ._blocks import block_index
from ._file import open as _open
from ._lib import AlzwError
from ._partitions import NEWLINES, cut_delimiter, partition_blocks, partition_bytes, text_lines


def _with_path(lines, path, include_path):
    return [(line, path) for line in lines] if include_path else lines


def _read_files(fs, paths, encoding, errors, linedelimiter, include_path):
    # Whole files, as dask.bag.read_text reads them without a blocksize.
    lines = []
    for path in paths:
        try:
            with fs.open(path, "rb") as fp:
                if linedelimiter in NEWLINES:
                    with _open(fp, "rt", encoding=encoding, errors=errors,
                               newline=linedelimiter) as text:
                        found = list(text)
                else:
                    with _open(fp, "rt", encoding=encoding, errors=errors, newline="") as text:
                        found = text_lines(text.read(), linedelimiter)
        except AlzwError as error:
            raise error.in_file(path) from None
        lines += _with_path(found, path, include_path)
    return lines


def _read_partition(fs, path, blocks, first, end, encoding, errors, linedelimiter,
                    include_path):
    try:
        with fs.open(path, "rb") as fp:
            data = partition_bytes(fp, blocks, first, end, cut_delimiter(linedelimiter, encoding))
    except AlzwError as error:
        raise error.in_file(path) from None
    return _with_path(text_lines(data.decode(encoding, errors), linedelimiter), path,
                      include_path)


class UnverifiedBlocksWarning(UserWarning):
    """A file read in partitions has blocks without a check of their plain bytes."""


def _verify_whole(fs, path):
    # The frame's checksum, read once through the whole file: damage raises here.
    with fs.open(path, "rb") as fp, _open(fp, "rb") as whole:
        while whole.read(1 << 20):
            pass


def read_text(urlpath, blocksize=None, compression="infer", encoding=system_encoding,
              errors="strict", linedelimiter=None, collection=True, storage_options=None,
              files_per_partition=None, include_path=False, verify=None):
    """A dask.bag.Bag of the lines of one or more .alzw text files, as
    dask.bag.read_text(..., compression="alzw") gives them: the same arguments
    and defaults (linedelimiter=None is universal newlines, each line ending in
    "\\n"; include_path=True makes each element a (line, path) pair), and
    collection=False returns the list of dask.delayed partitions.

    blocksize: None reads each file whole (files_per_partition of them a
    partition, default one); a number or "64 MiB" splits each file into
    partitions of whole blocks holding at least that many plain bytes, the
    frame's block size (`alzw --block-size`) being the finest split. The
    encoding must write the line ending as the same bytes wherever it stands
    (UTF-8, Latin-1, ASCII).

    verify: for a file with blocksize whose frames record no check of each
    block's plain bytes (written before alzw 0.5), a partition is not verified:
    None warns (UnverifiedBlocksWarning), True reads the whole file once first,
    comparing the frame's checksum (damage raises AlzwError), False reads on.
    Blocks with a check are always verified.
    """
    if compression not in ("infer", "alzw"):
        raise ValueError(f"alzw.dask.read_text reads .alzw files only, not {compression!r}")
    if blocksize is not None and files_per_partition is not None:
        raise ValueError("Only one of blocksize or files_per_partition can be set")
    if isinstance(blocksize, str):
        blocksize = parse_bytes(blocksize)
    fs, _, paths = fsspec.core.get_fs_token_paths(urlpath, mode="rb",
                                                  storage_options=storage_options)
    if not paths:
        raise ValueError("No files found", urlpath)
    # Every call makes new keys (pure=False): the files may have changed since the last.
    parts = []
    if blocksize is None:
        step = files_per_partition or 1
        for at in range(0, len(paths), step):
            parts.append(dask.delayed(_read_files, pure=False)(
                fs, paths[at : at + step], encoding, errors, linedelimiter, include_path))
    else:
        for path in paths:
            try:
                with fs.open(path, "rb") as fp:
                    blocks = block_index(fp)
                if any(block.plain_size and block.plain_check is None for block in blocks):
                    if verify:
                        _verify_whole(fs, path)
                    elif verify is None:
                        warnings.warn(f"{path}: blocks without a check of their plain bytes "
                                      "(written before alzw 0.5): a partition is not verified; "
                                      "verify=True reads the file's checksum once",
                                      UnverifiedBlocksWarning, stacklevel=2)
            except AlzwError as error:
                raise error.in_file(path) from None
            # The index goes into the graph once, not once a partition.
            index = dask.delayed(blocks, traverse=False)
            for first, end in partition_blocks(blocks, blocksize):
                parts.append(dask.delayed(_read_partition, pure=False)(
                    fs, path, index, first, end, encoding, errors, linedelimiter,
                    include_path))
    return dask.bag.from_delayed(parts) if collection else parts


class RegisterAlzw:
    """A dask.distributed worker plugin that imports alzw in every worker, so that fsspec,
    pandas and dask find the "alzw" compression there. An installed alzw needs none (its
    "dask.sizeof" entry point does it); this is for a package used from its tree:

        client.register_worker_plugin(alzw.dask.RegisterAlzw())
    """

    name = "alzw-register"

    def setup(self, worker):
        import alzw  # noqa: F401  (registers the compression with fsspec)
