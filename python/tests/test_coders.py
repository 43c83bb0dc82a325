"""compress/decompress and the incremental coders against the program's frames, in pieces of
every size, and on damaged frames."""

import array
import gzip
import pathlib
import pickle
import re

import pytest

import alzw
from alzw import _lib


def test_compress_equals_the_programs_frame_at_every_level(program, corpus, text):
    path = corpus / "alice29.txt"
    for level in range(_lib.MIN_LEVEL, _lib.MAX_LEVEL + 1):
        assert alzw.compress(text, level) == program("-c", f"-{level}", path), level
    assert alzw.compress(text, block_size=4096) == program("-c", "--block-size", "4K", path)
    # The default level is the program's.
    assert alzw.compress(text) == program("-c", path)


def test_the_level_range_is_the_librarys():
    def known(level):
        try:
            _lib.level_options(level)
        except ValueError as error:
            assert str(error) == f"alzw: level must be {_lib.MIN_LEVEL} to {_lib.MAX_LEVEL}"
            return False
        return True

    assert [n for n in range(-3, 40) if known(n)] == list(range(_lib.MIN_LEVEL,
                                                                 _lib.MAX_LEVEL + 1))


@pytest.mark.parametrize("threads", [0, 1, 4])
def test_threads_change_no_byte(text, threads):
    data = text * 8  # enough for the one-shot calls to start their workers
    packed = alzw.compress(data, block_size=65536, threads=threads)
    assert packed == alzw.compress(data, block_size=65536, threads=1)
    assert alzw.decompress(packed, threads=threads) == data


def test_decompress_restores_the_programs_frames_one_after_another(program, corpus):
    names = ["alice29.txt", "fireworks.jpeg", "kppkn.gtb"]
    frames = program("-c", "--block-size", "16K", *(corpus / name for name in names))
    assert alzw.decompress(frames) == b"".join((corpus / name).read_bytes() for name in names)
    assert program("-dc", input=alzw.compress(b"")) == b""
    assert alzw.decompress(alzw.compress(b"")) == b""


def test_every_bytes_like_input_gives_the_same_frame(text):
    expected = alzw.compress(text[:40000])
    words = array.array("I")
    words.frombytes(text[:40000])
    for data in (bytearray(text[:40000]), memoryview(text)[:40000], words):
        assert alzw.compress(data) == expected
    assert alzw.decompress(bytearray(expected)) == text[:40000]


@pytest.mark.parametrize("piece", [1, 7, 4096, 100000])
def test_incremental_coders_in_pieces_of_every_size(text, piece):
    data = text[:20000] if piece == 1 else text
    expected = alzw.compress(data, block_size=4096, content_size=False)
    compressor = alzw.Compressor(block_size=4096)
    packed = b"".join(compressor.compress(data[i : i + piece]) for i in range(0, len(data), piece))
    packed += compressor.flush()
    assert packed == expected

    decompressor = alzw.Decompressor()
    restored = b"".join(
        decompressor.decompress(expected[i : i + piece]) for i in range(0, len(expected), piece)
    )
    assert restored == data and decompressor.eof and decompressor.unused_data == b""


def test_decompressor_max_length_eof_and_unused_data(text):
    packed = alzw.compress(text, block_size=16384)
    decompressor = alzw.Decompressor()
    pieces = [decompressor.decompress(packed + b"next", max_length=5000)]
    assert len(pieces[0]) == 5000 and not decompressor.needs_input
    while not decompressor.eof:
        pieces.append(decompressor.decompress(b"", max_length=12345))
        assert len(pieces[-1]) <= 12345
    assert b"".join(pieces) == text
    assert decompressor.unused_data == b"next"
    with pytest.raises(EOFError):
        decompressor.decompress(b"x")
    with pytest.raises(ValueError):
        compressor = alzw.Compressor()
        compressor.flush()
        compressor.compress(b"late")


def _damaged_kind(packed, damage):
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.decompress(damage(bytearray(packed)))
    return raised.value.name


def _flip(at, bit=0x01):
    def damage(frame):
        frame[at] ^= bit
        return bytes(frame)

    return damage


@pytest.mark.parametrize(
    "damage, name",
    [
        (lambda f: bytes(f) + b"\0", "trailing_data"),
        (_flip(0), "not_a_frame"),
        (_flip(4), "bad_version"),
        (_flip(10), "bad_header"),
        (_flip(41), "bad_block"),
        (_flip(-3), "bad_checksum"),
        (_flip(-17), "bad_trailer"),
    ],
)
def test_damage_is_an_error_with_the_librarys_name(text, damage, name):
    packed = alzw.compress(text[:30000], block_size=8192)
    assert _damaged_kind(packed, damage) == name


def _frames_of_every_kind(text):
    """Two frames of a few blocks each, one with its content size and one without."""
    return [alzw.compress(text[:2000], block_size=512),
            alzw.compress(text[:1500], block_size=700, content_size=False)]


def test_every_cut_is_an_eof_error_as_in_gzip(text):
    first, second = _frames_of_every_kind(text)
    for packed in (first, second, first + second):
        for cut in range(1, len(packed)):
            if cut == len(first) and packed != first:
                continue  # a whole first frame
            with pytest.raises(EOFError, match="ended before the end-of-stream marker"):
                alzw.decompress(packed[:cut])
    # The piecewise one, as lzma's, returns what it restored and waits for more.
    for cut in range(0, len(first), 7):
        decompressor = alzw.Decompressor()
        assert text[:2000].startswith(decompressor.decompress(first[:cut]))
        assert not decompressor.eof and decompressor.needs_input
    with pytest.raises(EOFError, match="Already at end of stream"):
        decompressor = alzw.Decompressor()
        decompressor.decompress(first)
        decompressor.decompress(b"")


def test_nothing_restores_to_nothing_as_in_gzip():
    assert alzw.decompress(b"") == alzw.decompress(bytearray()) == gzip.decompress(b"") == b""


def test_damage_is_an_os_error_with_the_librarys_name(text):
    packed = bytearray(alzw.compress(text[:30000], block_size=8192))
    packed[41] ^= 1
    with pytest.raises(OSError) as raised:
        alzw.decompress(packed)
    error = raised.value
    assert isinstance(error, alzw.AlzwError) and not isinstance(error, EOFError)
    assert (error.name, error.status, error.block, error.offset) == ("bad_block", 23, 1, 40)
    assert error.errno is None and error.filename is None
    assert str(error) == "bad_block: damaged block 1 at byte 40"
    named = error.in_file("x.alzw")
    assert named.filename == "x.alzw" and str(named).startswith("x.alzw: bad_block: ")
    again = pickle.loads(pickle.dumps(named))
    assert (type(again), str(again), again.filename) == (alzw.AlzwError, str(named), "x.alzw")


@pytest.mark.parametrize("content_size", [True, False])
def test_one_shot_restore_into_its_result(text, content_size):
    """Straight into a bytes object of the recorded size, or grown from a guess: the same
    bytes for one frame, for frames one after another, and past the first guess."""
    zeros = bytes(1 << 20)  # restores to far more than four times its frame
    cases = [text, zeros, text[:100] + zeros[:5000] + text]
    for data in cases:
        packed = alzw.compress(data, block_size=65536, content_size=content_size)
        restored = alzw.decompress(packed)
        assert type(restored) is bytes and restored == data
        assert alzw.decompress(alzw.compress(b"x") + packed + packed) == b"x" + data + data


def test_every_flipped_bit_is_found_or_changes_nothing(text):
    data = text[:600]
    packed = alzw.compress(data, block_size=256)
    for at in range(len(packed)):
        for bit in range(8):
            damaged = bytearray(packed)
            damaged[at] ^= 1 << bit
            try:
                restored = alzw.decompress(damaged)
            except alzw.AlzwError as error:
                assert error.status != 0 and error.name in str(error)
                continue
            assert restored == data, (at, bit)


def test_a_damaged_frame_never_reaches_eof_with_wrong_bytes(text):
    packed = bytearray(alzw.compress(text, block_size=16384))
    packed[len(packed) // 2] ^= 0x40
    decompressor = alzw.Decompressor()
    with pytest.raises(alzw.AlzwError):
        for i in range(0, len(packed), 1000):
            decompressor.decompress(bytes(packed[i : i + 1000]))
    assert not decompressor.eof


@pytest.mark.parametrize(
    "call",
    [
        lambda: alzw.compress(b"x", level=0),
        lambda: alzw.compress(b"x", level=10),
        lambda: alzw.compress(b"x", threads=-1),
        lambda: alzw.compress(b"x", block_size=0),
        lambda: alzw.Compressor(block_size=(1 << 28) + 1),
    ],
)
def test_bad_arguments_are_value_errors(call):
    with pytest.raises(ValueError):
        call()


@pytest.mark.parametrize("level", [0, 10, 19, -3])
def test_levels_outside_one_to_nine_are_refused(tmp_path, level):
    with pytest.raises(ValueError):
        alzw.compress(b"x", level=level)
    with pytest.raises(ValueError):
        alzw.Compressor(level=level)
    # Refused before the file is opened: nothing of it is lost.
    kept = tmp_path / "kept.alzw"
    kept.write_bytes(b"not to lose")
    for mode in ("wb", "ab", "wt", "xb"):
        with pytest.raises(ValueError):
            alzw.open(kept, mode, level=level)
    assert kept.read_bytes() == b"not to lose"


def test_version_and_magic(program):
    project = (pathlib.Path(__file__).parents[1] / "pyproject.toml").read_text()
    assert re.search(r'^version = "([^"]+)"', project, re.M).group(1) == alzw.__version__
    assert alzw.__version__ in program("--version").decode()
    assert alzw.is_frame(alzw.compress(b"")) and not alzw.is_frame(b"\xa7LZ")
