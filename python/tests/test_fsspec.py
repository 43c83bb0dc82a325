"""fsspec, pandas and dask.dataframe read .alzw files once alzw is imported."""

import pytest

import alzw

fsspec = pytest.importorskip("fsspec", reason="fsspec is not installed (Debian: python3-fsspec)")

HEADER = "id,name,value\n"
ROWS = [f"{i},name {i},{i * 0.5}\n" for i in range(15000)]


def _pandas():
    return pytest.importorskip("pandas", reason="pandas is not installed (Debian: python3-pandas)")


def _plain_csv(tmp_path, rows):
    path = tmp_path / "plain.csv"
    path.write_text(HEADER + "".join(rows))
    return path


def test_fsspec_infers_alzw_from_the_suffix(tmp_path, text):
    path = tmp_path / "alice.txt.alzw"
    with fsspec.open(str(path), "wb", compression="alzw") as f:
        f.write(text)
    assert alzw.decompress(path.read_bytes()) == text
    with fsspec.open(str(path), "rb", compression="infer") as f:
        assert f.read() == text
    with fsspec.open(f"file://{path}", "rt", compression="infer", encoding="latin-1",
                     newline="") as f:
        assert f.readlines() == text.decode("latin-1").splitlines(keepends=True)


def test_pandas_reads_alzw(tmp_path):
    pandas = _pandas()
    expected = pandas.read_csv(_plain_csv(tmp_path, ROWS))
    packed = alzw.compress((HEADER + "".join(ROWS)).encode())
    path = tmp_path / "table.csv.alzw"
    path.write_bytes(packed)
    with alzw.open(path, "rt") as f:
        assert pandas.read_csv(f).equals(expected)
    # pandas names its own compressions only, but hands a URL and its storage options to
    # fsspec, which infers any registered one: so for s3://, gcs://, memory://, ...
    with fsspec.open("memory://alzw-test/table.csv.alzw", "wb") as f:
        f.write(packed)
    frame = pandas.read_csv("memory://alzw-test/table.csv.alzw",
                            storage_options={"compression": "infer"})
    assert frame.equals(expected)


def test_dask_dataframe_reads_a_glob_of_alzw_files(tmp_path):
    pandas = _pandas()
    dd = pytest.importorskip("dask.dataframe", reason="dask is not installed (Debian: python3-dask)")
    for i in range(3):
        part = HEADER + "".join(ROWS[i * 5000 : (i + 1) * 5000])
        (tmp_path / f"part{i}.csv.alzw").write_bytes(alzw.compress(part.encode(), block_size=4096))
    frame = dd.read_csv(str(tmp_path / "*.csv.alzw"), blocksize=None)
    assert frame.npartitions == 3
    got = frame.compute(scheduler="sync").reset_index(drop=True)
    assert got.equals(pandas.read_csv(_plain_csv(tmp_path, ROWS)))
