"""alzw.open and AlzwFile: every mode, every way of reading, seeking, file objects, the
program's files both ways, and damaged files."""

import io
import shutil
import subprocess

import pytest

import alzw


@pytest.fixture
def packed_file(tmp_path, text):
    path = tmp_path / "alice.txt.alzw"
    path.write_bytes(alzw.compress(text, block_size=16384))
    return path


def test_written_files_are_the_programs_frames_and_read_back(tmp_path, program, corpus, text):
    path = tmp_path / "alice.txt.alzw"
    with alzw.open(path, "wb", level=3) as f:
        for i in range(0, len(text), 10000):
            assert f.write(text[i : i + 10000]) == len(text[i : i + 10000])
        assert f.tell() == len(text)
    # A file written piece by piece has no size ahead, as the program reading a pipe.
    assert path.read_bytes() == program("-c", "-3", "--no-content-size", corpus / "alice29.txt")
    assert program("-dc", path) == text
    theirs = tmp_path / "theirs.alzw"
    theirs.write_bytes(program("-c", "-T", "3", "--block-size", "10K", corpus / "lcet10.txt"))
    with alzw.open(theirs) as f:
        assert f.read() == (corpus / "lcet10.txt").read_bytes()


def test_modes_x_and_a(tmp_path, program, text):
    path = tmp_path / "f.alzw"
    with alzw.open(path, "xb") as f:
        f.write(text[:1000])
    with pytest.raises(FileExistsError):
        alzw.open(path, "x")
    with alzw.open(path, "ab") as f:  # a second frame after the first
        f.write(text[1000:5000])
    with alzw.open(path, "a") as f:  # and a third, empty
        pass
    assert alzw.open(path).read() == text[:5000] == program("-dc", path)
    for mode in ("r+", "rw", "wbt", "rtb"):
        with pytest.raises(ValueError):
            alzw.open(path, mode)


@pytest.mark.parametrize("newline", [None, ""])
def test_text_modes(tmp_path, newline):
    lines = ["ascii\n", "naïve café\r\n", "\n", "ünïcode ∑ without an end"]
    path = tmp_path / "t.txt.alzw"
    with alzw.open(path, "wt", encoding="utf-8", newline="") as f:
        f.writelines(lines)
    assert alzw.decompress(path.read_bytes()).decode() == "".join(lines)
    with alzw.open(path, "rt", encoding="utf-8", newline=newline) as f:
        read = list(f)
    if newline is None:
        lines[1] = "naïve café\n"
    assert read == lines
    with pytest.raises(ValueError):
        alzw.open(path, "rb", encoding="utf-8")


@pytest.mark.parametrize("piece", [1, 3, 4096, 65537, -1])
def test_read_in_pieces_of_every_size(packed_file, text, piece):
    data = text[:30000] if piece == 1 else text
    with alzw.open(packed_file) as f:
        got = bytearray()
        while len(got) < len(data):
            chunk = f.read(piece)
            assert chunk, len(got)
            got += chunk
        assert bytes(got[: len(data)]) == data
    with alzw.open(packed_file) as f:
        buffer = bytearray(piece if piece > 0 else len(text))
        got = bytearray()
        while n := f.readinto(buffer):
            got += buffer[:n]
        assert got == text and f.read() == b""


def test_lines_iteration_peek_and_read1(packed_file, text):
    with alzw.open(packed_file) as f:
        assert f.peek(10)[:10] == text[:10]
        assert f.readline() == text.splitlines(keepends=True)[0]
        assert f.readline(5) == text.splitlines(keepends=True)[1][:5]
        at = f.tell()
        piece = f.read1(100)
        assert 0 < len(piece) <= 100 and piece == text[at : at + len(piece)]
    with alzw.open(packed_file) as f:
        assert list(f) == text.splitlines(keepends=True)
    with alzw.open(packed_file) as f:
        assert f.readlines() == text.splitlines(keepends=True)


def test_seek_and_tell(packed_file, text):
    with alzw.open(packed_file) as f:
        assert f.seekable() and f.readable() and not f.writable()
        assert f.seek(100000) == 100000 and f.read(10) == text[100000:100010]
        assert f.seek(-20, io.SEEK_CUR) == 99990 and f.read(20) == text[99990:100010]
        assert f.seek(5) == 5 and f.read(3) == text[5:8]  # back: from the first frame again
        assert f.seek(-7, io.SEEK_END) == len(text) - 7 and f.read() == text[-7:]
        assert f.seek(len(text) + 100) == len(text) and f.read() == b""
        assert f.tell() == len(text)


def test_file_objects_and_closing(tmp_path, text):
    raw = io.BytesIO(b"prefix")
    raw.seek(6)
    with alzw.AlzwFile(raw, "wb", block_size=4096) as f:
        f.write(memoryview(text)[:50000])
    assert not raw.closed  # the caller's file stays open
    raw.seek(6)
    with alzw.AlzwFile(raw) as f:
        assert f.read(10) == text[:10]
        f.seek(0)  # back to where the frame began, not to the file's start
        assert f.read() == text[:50000]
    assert f.closed
    for call in (f.read, f.readline, lambda: f.seek(0), f.tell):
        with pytest.raises(ValueError):
            call()
    f.close()  # twice is fine

    class OneWay(io.RawIOBase):
        def __init__(self, data):
            self.data = io.BytesIO(data)

        def readable(self):
            return True

        def readinto(self, b):
            return self.data.readinto(b)

    with alzw.AlzwFile(OneWay(alzw.compress(text))) as f:
        assert not f.seekable()
        assert f.read(100) == text[:100]
        with pytest.raises(io.UnsupportedOperation):
            f.seek(0)
        assert f.read() == text[100:]
    with alzw.open(tmp_path / "w.alzw", "wb") as f:
        with pytest.raises(io.UnsupportedOperation):
            f.read()
    with alzw.open(tmp_path / "w.alzw") as f:
        with pytest.raises(io.UnsupportedOperation):
            f.write(b"x")
    with pytest.raises(TypeError):
        alzw.AlzwFile(42)


@pytest.mark.parametrize(
    "damage, name",
    [
        (lambda f: f[:20] + bytes([f[20] ^ 4]) + f[21:], "bad_header"),
        (lambda f: f[:-5] + bytes([f[-5] ^ 4]) + f[-4:], "bad_checksum"),
        (lambda f: f + b"junk", "trailing_data"),
        (lambda f: b"not a frame at all", "not_a_frame"),
    ],
)
@pytest.mark.parametrize("threads", [1, 4])
def test_damaged_files_raise_before_the_end(tmp_path, text, damage, name, threads):
    path = tmp_path / "damaged.alzw"
    path.write_bytes(damage(alzw.compress(text, block_size=16384)))
    with alzw.open(path, threads=threads) as f:
        with pytest.raises(alzw.AlzwError) as raised:
            while f.read(8192):
                pass
    assert raised.value.name == name
    with alzw.open(path, "rt", encoding="latin-1", threads=threads) as f:
        with pytest.raises(alzw.AlzwError):
            for _ in f:
                pass


def test_a_cut_file_is_an_eof_error_naming_it(tmp_path, text):
    packed = alzw.compress(text[:2000], block_size=512)
    path = tmp_path / "cut.alzw"
    for cut in range(1, len(packed)):
        path.write_bytes(packed[:cut])
        with alzw.open(path) as f, pytest.raises(EOFError, match=f"^{path}: Compressed file"):
            f.read()
    path.write_bytes(b"")  # nothing at all restores to nothing, as in gzip
    assert alzw.open(path).read() == b""


# What compress -c writes for "TOBEORNOTTOBEORTOBEORNOT"; 13 bytes end inside the ninth code.
_TOBE_Z = bytes.fromhex("1f9d90549e0829f2448a932754020e2ca890a04184")


def test_z_files_read_through_open(tmp_path, text):
    path = tmp_path / "tobe.Z"
    path.write_bytes(_TOBE_Z)
    with alzw.open(path) as f:
        assert f.read(3) == b"TOB"
        assert f.seek(0) == 0 and f.read() == b"TOBEORNOTTOBEORTOBEORNOT"
    with alzw.open(io.BytesIO(_TOBE_Z), "rt", encoding="ascii") as f:
        assert f.read() == "TOBEORNOTTOBEORTOBEORNOT"
    path.write_bytes(_TOBE_Z[:13])
    with alzw.open(path) as f, pytest.raises(EOFError, match=str(path)):
        f.read()
    path.write_bytes(_TOBE_Z[:2] + b"\xf0" + _TOBE_Z[3:])  # reserved flags set
    with alzw.open(path) as f, pytest.raises(alzw.AlzwError) as raised:
        f.read()
    assert raised.value.name == "bad_header" and raised.value.filename == str(path)
    if shutil.which("compress") is None:
        pytest.skip("no compress (Debian: ncompress) for the files it writes")
    for data in (text, text * 30, bytes(range(256)) * 500):
        made = subprocess.run(["compress", "-c"], input=data, capture_output=True).stdout
        for piece in (1, 4096, -1):
            with alzw.open(io.BytesIO(made)) as f:
                got = b"".join(iter(lambda: f.read(piece), b"")) if piece != -1 else f.read()
            assert got == data, piece
            if piece == 1:
                break  # a byte at a time once, on the shortest
