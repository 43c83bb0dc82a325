"""One large .alzw text file read by the workers of a dask.distributed LocalCluster in
partitions of whole blocks: the same lines as a plain read, none lost or doubled."""

import hashlib
import pathlib
import subprocess
import sys
import io
import os

import pytest

import alzw

pytest.importorskip("dask.bag", reason="dask is not installed (Debian: python3-dask)")
distributed = pytest.importorskip(
    "distributed", reason="dask.distributed is not installed (Debian: python3-distributed)")
import alzw.dask  # noqa: E402  (needs dask)
import dask  # noqa: E402
import dask.bag  # noqa: E402
from dask.delayed import Delayed  # noqa: E402

LARGE = 100 << 20


@pytest.fixture(scope="module")
def large_file(tmp_path_factory, corpus, program):
    """Over 100 MB of the corpus's files one after another (text and binary), packed by the
    program in 4 MiB blocks; built in a temporary folder, never stored."""
    folder = tmp_path_factory.mktemp("large")
    plain_path = folder / "large.txt"
    files = sorted(p for p in corpus.rglob("*") if p.is_file())
    size = 0
    with open(plain_path, "wb") as out:
        while size < LARGE:
            for path in files:
                size += out.write(path.read_bytes())
    packed = folder / "large.txt.alzw"
    program("-q", "-T", "4", "--block-size", "4M", plain_path)
    assert packed.exists()
    return plain_path, packed


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                       dashboard_address=None, silence_logs=40)
    with cluster, distributed.Client(cluster) as client:
        yield client


def _summary(lines):
    # Every element is one line: a delimiter at its end only (the file's last may have none).
    digest = hashlib.sha256()
    whole = True
    for line in lines:
        whole &= line.find("\n") in (len(line) - 1, -1)
        digest.update(line.encode("latin-1"))
    return [(len(lines), sum(map(len, lines)), digest.hexdigest(), whole)]


def test_workers_restore_the_same_lines_as_a_plain_read(large_file, client):
    plain_path, packed = large_file
    bag = alzw.dask.read_text(str(packed), blocksize="8 MiB", encoding="latin-1",
                              linedelimiter="\n")
    assert bag.npartitions >= 8
    summaries = bag.map_partitions(_summary).compute()
    assert len(summaries) == bag.npartitions
    assert len(client.scheduler_info()["workers"]) == 4

    plain = plain_path.read_bytes()
    assert len(plain) > LARGE
    at = 0
    for count, length, digest, whole in summaries:
        assert whole
        assert hashlib.sha256(plain[at : at + length]).hexdigest() == digest
        at += length
    assert at == len(plain)
    assert sum(s[0] for s in summaries) == plain.count(b"\n") + (not plain.endswith(b"\n"))


def test_dask_dataframe_on_the_cluster(tmp_path, client):
    dd = pytest.importorskip("dask.dataframe", reason="dask.dataframe needs pandas")
    # The workers are processes of their own: they too must import alzw for fsspec to know it.
    client.register_worker_plugin(alzw.dask.RegisterAlzw())
    rows = [f"{i},{i % 7}\n" for i in range(30000)]
    for i in range(3):
        path = tmp_path / f"part{i}.csv.alzw"
        path.write_bytes(alzw.compress(("a,b\n" + "".join(rows[i::3])).encode()))
    frame = dd.read_csv(os.path.join(tmp_path, "*.csv.alzw"), blocksize=None)
    assert frame.a.sum().compute() == sum(range(30000))
    assert frame.b.value_counts().compute().to_dict() == {
        b: sum(1 for i in range(30000) if i % 7 == b) for b in range(7)}


def test_a_damaged_partition_names_its_file(tmp_path, client):
    plain = b"".join(b"line %d of a text that packs\n" % i for i in range(3000))
    packed = bytearray(alzw.compress(plain, block_size=10000))
    target = alzw.block_index(io.BytesIO(packed))[2]
    packed[target.offset] ^= 0x80  # the first code is above every literal
    path = tmp_path / "damaged.txt.alzw"
    path.write_bytes(packed)
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.dask.read_text(str(path)).compute()
    # Sent back from a worker process, it still names the file and the block.
    assert str(raised.value).endswith(f"bad_block: damaged block 3 at byte {target.header_offset}")
    assert os.fspath(raised.value.filename).endswith("damaged.txt.alzw")


# Line endings of every kind, a line longer than a block, a file without a last line ending.
MIXED = ("plain\nwindows\r\nold mac\rtwo\r\r\n\nlong " + "x" * 5000 + "\r\nlast, unended")


@pytest.fixture(scope="module")
def mixed_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("mixed")
    for i in range(3):
        text = "".join(f"{i}.{n} {MIXED}\n" for n in range(40)) + MIXED
        (folder / f"part{i}.txt.alzw").write_bytes(alzw.compress(text.encode(), block_size=997))
    return str(folder / "part*.txt.alzw")


@pytest.mark.parametrize("linedelimiter", [None, "", "\n", "\r\n", "\r"])
@pytest.mark.parametrize("arguments", [
    {}, {"include_path": True}, {"files_per_partition": 2}, {"blocksize": 1},
    {"blocksize": "4 kB", "include_path": True},
])
def test_read_text_gives_dask_bags_lines(mixed_files, linedelimiter, arguments):
    expected = dask.bag.read_text(mixed_files, compression="alzw", linedelimiter=linedelimiter,
                                  include_path=arguments.get("include_path", False))
    bag = alzw.dask.read_text(mixed_files, linedelimiter=linedelimiter, **arguments)
    assert bag.compute(scheduler="sync") == expected.compute(scheduler="sync")
    if "files_per_partition" in arguments:
        assert bag.npartitions == 2
    if arguments.get("blocksize") == 1:
        assert bag.npartitions > 3 * len(MIXED) * 40 // 997


def test_read_text_refuses_what_dask_bag_refuses(mixed_files, tmp_path):
    with pytest.raises(ValueError, match="Only one of blocksize or files_per_partition"):
        alzw.dask.read_text(mixed_files, blocksize=1000, files_per_partition=2)
    with pytest.raises(ValueError, match="No files found"):
        alzw.dask.read_text(str(tmp_path / "none*.alzw"))
    parts = alzw.dask.read_text(mixed_files, collection=False)
    assert len(parts) == 3 and all(isinstance(p, Delayed) for p in parts)


def _one_frame_each(paths):
    restored = []
    for path in paths:
        with open(path, "rb") as fp:
            assert {block.frame for block in alzw.block_index(fp)} == {0}, path
        restored.append(alzw.decompress(pathlib.Path(path).read_bytes()))
    return restored


def test_dask_writes_one_frame_per_partition(tmp_path):
    lines = [f"line {i}" for i in range(20000)]
    bag = dask.bag.from_sequence(lines, npartitions=4)
    written = bag.to_textfiles(str(tmp_path / "*.txt.alzw"), last_endline=True,
                               scheduler="threads")
    assert len(written) == 4
    assert b"".join(_one_frame_each(sorted(written))) == "".join(f"{line}\n" for line in lines).encode()

    dd = pytest.importorskip("dask.dataframe", reason="dask.dataframe needs pandas")
    frame = dd.from_pandas(dd.utils.pd.DataFrame({"a": range(9000), "b": ["x"] * 9000}),
                           npartitions=3)
    written = frame.to_csv(str(tmp_path / "t-*.csv"), compression="alzw", index=False,
                           compute_kwargs={"scheduler": "threads"})
    assert len(written) == 3
    tables = [t.decode() for t in _one_frame_each(written)]
    assert all(t.startswith("a,b\n") for t in tables)
    assert sum(t.count("\n") - 1 for t in tables) == 9000


# Run in a venv where alzw is installed, on a cluster of worker processes: nothing imports or
# registers alzw by hand, so each process must get it from the package's entry point.
CLUSTER_ROUND_TRIP = r"""
import sys
import dask.bag, dask.dataframe as dd, distributed, pandas

folder = sys.argv[1]
with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                              dashboard_address=None, silence_logs=40) as cluster, \
        distributed.Client(cluster) as client:
    lines = dask.bag.from_sequence([f"line {i}" for i in range(30000)], npartitions=4)
    lines.to_textfiles(folder + "/text/*.txt.alzw", last_endline=True)
    frame = dd.from_pandas(pandas.DataFrame({"a": range(30000), "b": [i % 7 for i in range(30000)]}),
                           npartitions=3)
    frame.to_csv(folder + "/csv/*.csv.alzw", compression="alzw", index=False)
    back = dd.read_csv(folder + "/csv/*.csv.alzw", compression="alzw", blocksize=None)
    print(back.a.sum().compute(), back.b.sum().compute())
    print(dask.bag.read_text(folder + "/text/*.txt.alzw").count().compute())
    print(dd.read_csv(folder + "/csv/*.csv.alzw", blocksize=None).a.sum().compute())
"""


def test_a_cluster_writes_and_reads_alzw_with_nothing_registered(tmp_path):
    pytest.importorskip("dask.dataframe", reason="dask.dataframe needs pandas")
    library = os.environ.get("ALZW_LIBRARY")
    if not library:
        pytest.skip("ALZW_LIBRARY does not name the built library")
    if subprocess.run([sys.executable, "-c", "import venv, pip"],
                      capture_output=True).returncode != 0:
        pytest.skip(f"no venv or pip for {sys.executable} (Debian: python3-venv, python3-pip)")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip",
                    str(venv)], check=True)
    python = str(venv / "bin" / "python")
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    source = pathlib.Path(__file__).resolve().parents[1]
    done = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-deps", "--quiet",
                           "./python"], cwd=source.parent, env=env, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    try:
        done = subprocess.run([python, "-c", CLUSTER_ROUND_TRIP, str(tmp_path)], cwd=tmp_path,
                              env=env, capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"the cluster hung: {expired.stderr}")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == [str(sum(range(30000))), str(sum(i % 7 for i in range(30000))),
                                   "30000", str(sum(range(30000)))]
    texts = _one_frame_each(sorted((tmp_path / "text").iterdir()))
    assert len(texts) == 4 and b"".join(texts).count(b"\n") == 30000
    assert len(_one_frame_each(sorted((tmp_path / "csv").iterdir()))) == 3
