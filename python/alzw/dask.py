"""Large .alzw text files read in partitions on dask's workers.

    import alzw.dask
    lines = alzw.dask.read_text("logs/*.txt.alzw", blocksize="64 MiB")   # a dask.bag.Bag
    lines.filter(lambda line: "ERROR" in line).count().compute()

Partitions are runs of whole blocks, found by walking the block headers
(alzw.block_index) and restored by each worker from the file on its own;
how lines crossing a block boundary are shared out is in alzw._partitions.
The frame's checksum covers the whole stream in order, which no partition
sees: a block is checked only for restoring exactly its plain size.
"""

import dask
import dask.bag
import fsspec.core
from dask.utils import parse_bytes

from ._blocks import block_index
from ._lib import AlzwError
from ._partitions import partition_blocks, partition_bytes, split_lines


def _read_partition(fs, path, blocks, first, end, encoding, errors, linedelimiter):
    try:
        with fs.open(path, "rb") as fp:
            data = partition_bytes(fp, blocks, first, end, linedelimiter.encode(encoding))
    except AlzwError as error:
        raise error.in_file(path) from None
    return split_lines(data.decode(encoding, errors), linedelimiter)


def read_text(urlpath, blocksize=None, encoding="utf-8", errors="strict", linedelimiter="\n",
              storage_options=None):
    """A dask.bag.Bag of the lines of one or more .alzw text files, each line ending with its
    delimiter (as dask.bag.read_text), in partitions of whole blocks.

    urlpath: a path, a glob or a list, on any fsspec file system. blocksize:
    the plain bytes a partition holds at least, as a number or "64 MiB"
    (None: one block each); the frame's block size (`alzw --block-size`) is
    the finest split. The encoding must write the delimiter as the same
    bytes wherever it stands (UTF-8, Latin-1, ASCII).
    """
    fs, _, paths = fsspec.core.get_fs_token_paths(urlpath, mode="rb",
                                                  storage_options=storage_options)
    parts = []
    if isinstance(blocksize, str):
        blocksize = parse_bytes(blocksize)
    for path in paths:
        try:
            with fs.open(path, "rb") as fp:
                blocks = block_index(fp)
        except AlzwError as error:
            raise error.in_file(path) from None
        # The index goes into the graph once, not once a partition. The partitions' keys are
        # new for every call: the file may have changed since the last.
        index = dask.delayed(blocks, traverse=False)
        for first, end in partition_blocks(blocks, blocksize):
            parts.append(dask.delayed(_read_partition, pure=False)(
                fs, path, index, first, end, encoding, errors, linedelimiter))
    return dask.bag.from_delayed(parts)


class RegisterAlzw:
    """A dask.distributed worker plugin that imports alzw in every worker, so that fsspec,
    pandas and dask.dataframe.read_csv find the "alzw" compression there too:

        client.register_worker_plugin(alzw.dask.RegisterAlzw())
    """

    name = "alzw-register"

    def setup(self, worker):
        import alzw  # noqa: F401  (registers the compression with fsspec)
