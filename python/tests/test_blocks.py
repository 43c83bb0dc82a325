"""The block index walked from the headers, blocks restored on their own, and the lines of
partitions of whole blocks: every line once, whatever the blocks and the grouping."""

import builtins
import io
import pickle

import pytest

import alzw
from alzw._partitions import partition_blocks, partition_bytes, split_lines


def test_index_of_the_programs_frames(tmp_path, program, corpus):
    names = ["alice29.txt", "fireworks.jpeg", "kppkn.gtb"]  # the jpeg's blocks are stored
    path = tmp_path / "three.alzw"
    path.write_bytes(program("-c", "-9", "--block-size", "32K", *(corpus / n for n in names)))
    plain = b"".join((corpus / name).read_bytes() for name in names)
    blocks = alzw.block_index(path)
    assert [b.frame for b in blocks] == sorted(b.frame for b in blocks)
    assert {b.frame for b in blocks} == {0, 1, 2}
    assert {b.kind for b in blocks} == {1, 2} and any(b.own_settings for b in blocks)
    assert sum(b.plain_size for b in blocks) == len(plain)
    with open(path, "rb") as fp:
        for block in blocks:
            restored = alzw.read_blocks(fp, [block])
            assert restored == plain[block.plain_offset : block.plain_offset + block.plain_size]
        assert alzw.read_blocks(fp, blocks[3:7]) == plain[blocks[3].plain_offset :
                                                           blocks[7].plain_offset]


@pytest.mark.parametrize(
    "damage, name",
    [
        (lambda f: f[:-1], EOFError),
        (lambda f: f[:100], EOFError),
        (lambda f: b"", EOFError),
        (lambda f: f + f[:10], EOFError),
        (lambda f: f + b"junk", "trailing_data"),
        (lambda f: f[:12] + bytes([f[12] ^ 1]) + f[13:], "bad_header"),
        (lambda f: f[:44] + bytes([f[44] ^ 1]) + f[45:], "bad_block"),
        (lambda f: b"\x00" + f[1:], "not_a_frame"),
    ],
)
def test_the_walk_checks_every_header(text, damage, name):
    # A cut is EOFError, as everywhere in the package; damage is AlzwError.
    expected = name if isinstance(name, type) else alzw.AlzwError
    with pytest.raises(expected) as raised:
        alzw.block_index(io.BytesIO(damage(alzw.compress(text, block_size=10000))))
    if expected is alzw.AlzwError:
        assert raised.value.name == name


def test_a_damaged_payload_is_found_when_its_block_is_restored(text):
    packed = bytearray(alzw.compress(text, block_size=10000))
    blocks = alzw.block_index(io.BytesIO(packed))
    payload = packed[blocks[2].offset : blocks[2].offset + blocks[2].packed_size]
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.restore_block(blocks[2], payload[: len(payload) // 2])
    assert raised.value.name == "bad_block"
    with pytest.raises(alzw.AlzwError):
        alzw.restore_block(blocks[2]._replace(plain_size=blocks[2].plain_size + 1), payload)
    start = alzw._blocks.restore_block_start(blocks[2], payload, 3000)
    assert start == text[blocks[2].plain_offset : blocks[2].plain_offset + 3000]
    assert alzw._blocks.restore_block_start(blocks[2], payload, 10**6) == alzw.restore_block(
        blocks[2], payload)
    with pytest.raises(alzw.AlzwError):
        alzw._blocks.restore_block_start(blocks[2], payload[:100], 9000)


LAYOUTS = {
    # (plain bytes, block size): lines ending on a block's last byte, on its first, empty lines,
    # lines over many blocks, no final delimiter, no delimiter at all, nothing; and lines that
    # run far into the next large block, whose start is restored in growing pieces.
    "ends on boundaries": (b"1234567\n1234567\n1234567\n", 8),
    "starts on boundaries": (b"12345678\n2345678\n\n\n\n\n\n\n\nx", 8),
    "long lines": (b"a" * 50 + b"\n" + b"b" * 17 + b"\n\n" + b"c" * 33, 8),
    "one line": (b"no delimiter anywhere in these bytes at all", 8),
    "only delimiters": (b"\n" * 30, 8),
    "empty": (b"", 8),
    "other line breaks": ("a\rb\x0bc\x0c\x1c\x1d\x1e\x85\u2028\u2029\nnext\n".encode(), 8),
    "into large blocks": (b"x" * 150000 + b"\n" + b"y" * 4095 + b"\nz\n" + b"w" * 80000, 100000),
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("delimiter", [b"\n", b"\r\n"])
def test_partitions_hold_every_line_once(layout, delimiter):
    plain, block_size = LAYOUTS[layout]
    plain = plain.replace(b"\n", delimiter)
    fp = io.BytesIO(alzw.compress(plain, block_size=block_size))
    blocks = alzw.block_index(fp)
    pieces = plain.decode().split(delimiter.decode())
    expected = [piece + delimiter.decode() for piece in pieces[:-1]] + [p for p in pieces[-1:] if p]
    for blocksize in (None, 1, 9, 16, 17, 40, 1000, 150000):
        ranges = partition_blocks(blocks, blocksize)
        assert ranges[0][0] == 0 and ranges[-1][1] == len(blocks)
        lines = []
        for first, end in ranges:
            lines += split_lines(partition_bytes(fp, blocks, first, end, delimiter).decode(),
                                 delimiter.decode())
        assert lines == expected, (blocksize, ranges)


def _lines(count):
    return b"".join(b"line %d of a text that packs\n" % i for i in range(count))


def test_a_damaged_block_is_named_by_its_number_and_offset(tmp_path):
    # Two frames one after another: numbers and offsets run on over the whole file.
    frame = alzw.compress(_lines(3000), block_size=10000)
    file = frame + frame
    blocks = alzw.block_index(io.BytesIO(file))
    assert [b.number for b in blocks] == list(range(1, len(blocks) + 1))
    half = len(blocks) // 2
    # After the header with its content size, the first block's plain check (18 bytes).
    assert blocks[half].frame == 1 and blocks[half].header_offset == len(frame) + 40 + 18
    for a, b in zip(blocks, blocks[1:]):
        assert a.header_offset < a.offset <= b.header_offset
    target = blocks[half + 1]
    path = tmp_path / "two.alzw"
    where = f"damaged block {target.number} at byte {target.header_offset}"

    payload = bytearray(file)
    payload[target.offset] ^= 0x80  # the first code is above every literal
    path.write_bytes(payload)
    for threads in (1, 4):
        with pytest.raises(alzw.AlzwError) as raised:
            alzw.decompress(payload, threads=threads)
        assert (raised.value.block, raised.value.offset) == (target.number, target.header_offset)
        assert str(raised.value) == f"bad_block: {where}"
        with pytest.raises(alzw.AlzwError) as raised:
            with alzw.open(path, threads=threads) as f:
                f.read()
        assert str(raised.value) == f"{path}: bad_block: {where}"
    # A file object read from where its frames begin: offsets are the file's.
    prefixed = tmp_path / "prefixed"
    prefixed.write_bytes(b"1234567" + payload)
    with builtins.open(prefixed, "rb") as fp, pytest.raises(alzw.AlzwError) as raised:
        fp.seek(7)
        with alzw.open(fp) as f:
            f.read()
    assert raised.value.offset == 7 + target.header_offset
    # A Decompressor reads one frame: its offsets are from the first byte it was given.
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.Decompressor().decompress(payload[len(frame) :])
    assert raised.value.offset == target.header_offset - len(frame)
    assert raised.value.block == target.number - half
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.restore_block(target, payload[target.offset : target.offset + target.packed_size])
    assert str(raised.value) == f"bad_block: {where}"
    # The same error made again from its fields, as a dask worker sends it back.
    again = pickle.loads(pickle.dumps(raised.value.in_file("x.alzw")))
    assert str(again) == f"x.alzw: bad_block: {where}" and again.block == target.number

    header = bytearray(file)
    header[target.header_offset + 5] ^= 1  # the plain size, its check now wrong
    path.write_bytes(header)
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.block_index(path)
    assert str(raised.value) == f"{path}: frame 1: bad_block: {where}"
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.decompress(header)
    assert str(raised.value) == f"bad_block: {where}"


def test_every_flipped_bit_in_a_block_raises_or_gives_the_same_rows(tmp_path):
    # The partitions read_text hands its workers, each restored alone as a worker restores it:
    # the plain check of each block finds a flipped bit that no frame checksum is there to.
    pytest.importorskip("dask.bag", reason="dask is not installed (Debian: python3-dask)")
    import fsspec
    import random

    import alzw.dask

    draw = random.Random(5)
    rows = b"".join(b"%d,%d,city%d\n" % (i, i * i % 97, i % 7) for i in range(40))
    noise = bytes(draw.choice([c for c in range(256) if c not in b"\r\n"]) for _ in range(600))
    rows += b"".join(b"%d,%s\n" % (i, noise[i * 60 : i * 60 + 60]) for i in range(10))
    frame = alzw.compress(rows, block_size=256)
    blocks = alzw.block_index(io.BytesIO(frame))
    assert {b.kind for b in blocks} == {1, 2}  # coded and stored blocks alike
    assert all(b.plain_check is not None for b in blocks)
    fs = fsspec.filesystem("file")
    path = str(tmp_path / "rows.csv.alzw")

    def rows_read(data):
        with open(path, "wb") as out:
            out.write(data)
        index = alzw.block_index(path)
        found = []
        for first, end in partition_blocks(index, None):
            found += alzw.dask._read_partition(fs, path, index, first, end, "latin-1", "strict",
                                               "\n", False)
        return found

    expected = rows_read(frame)
    assert "".join(expected).encode("latin-1") == rows
    first_block = blocks[0].header_offset - 18  # its plain check
    trailer = len(frame) - 18
    wrong = found = 0
    for bit in range(first_block * 8, trailer * 8):
        damaged = bytearray(frame)
        damaged[bit // 8] ^= 0x80 >> (bit % 8)
        try:
            wrong += rows_read(bytes(damaged)) != expected
        except (alzw.AlzwError, EOFError):
            found += 1
    assert wrong == 0
    assert found > (trailer - first_block) * 8 - 16  # all but padding bits after an end code

    # And through read_text itself: a damaged block raises, naming its file.
    damaged = bytearray(frame)
    damaged[blocks[1].offset] ^= 0x01
    with open(path, "wb") as out:
        out.write(damaged)
    with pytest.raises(alzw.AlzwError, match="bad_block"):
        alzw.dask.read_text(path, blocksize=1, encoding="latin-1").compute(scheduler="sync")


def test_read_text_says_when_blocks_have_no_check(tmp_path):
    pytest.importorskip("dask.bag", reason="dask is not installed (Debian: python3-dask)")
    import warnings

    import alzw.dask

    rows = b"".join(b"%d,row\n" % i for i in range(300))
    frame = alzw.compress(rows, block_size=500)
    # The same frame as a writer before plain checks wrote it: each check block taken out.
    old = bytearray(frame[:40])
    at = 40
    for block in alzw.block_index(io.BytesIO(frame)):
        old += frame[block.header_offset : block.offset + block.packed_size]
        at = block.offset + block.packed_size
    old += frame[at:]
    path = tmp_path / "old.alzw"
    path.write_bytes(bytes(old))
    assert alzw.decompress(bytes(old)) == rows
    assert all(b.plain_check is None for b in alzw.block_index(path))
    with pytest.warns(alzw.dask.UnverifiedBlocksWarning):
        bag = alzw.dask.read_text(str(path), blocksize=1, encoding="latin-1")
    assert "".join(bag.compute(scheduler="sync")).encode() == rows
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        alzw.dask.read_text(str(path), blocksize=1, encoding="latin-1", verify=False)
        assert alzw.dask.read_text(str(path), blocksize=1, encoding="latin-1",
                                   verify=True).count().compute(scheduler="sync") == 300
    # verify=True reads the frame's checksum once: a flipped bit is found before any partition.
    last = alzw.block_index(io.BytesIO(bytes(old)))[-1]
    damaged_old = bytearray(old)
    damaged_old[last.offset + last.packed_size // 2] ^= 0x01
    path.write_bytes(bytes(damaged_old))
    with pytest.raises(alzw.AlzwError):
        alzw.dask.read_text(str(path), blocksize=1, encoding="latin-1", verify=True)


def test_a_small_frame_is_one_checked_block(tmp_path):
    # An input inside its first block is a small frame: no trailer, its block in the header.
    assert len(alzw.compress(b"")) == 14 and len(alzw.compress(b"hi\n")) == 21
    files = {"hi": b"hi\n", "empty": b"", "rows": b"".join(b"%d\n" % i for i in range(500))}
    packed = b"".join(alzw.compress(data) for data in files.values())
    blocks = alzw.block_index(io.BytesIO(packed))
    assert [b.plain_size for b in blocks] == [3, len(files["rows"])]
    assert blocks[0].header_offset == 0 and blocks[1].header_offset == 21 + 14
    assert all(b.plain_check is not None for b in blocks)
    assert alzw.read_blocks(io.BytesIO(packed), blocks) == b"".join(files.values())
    assert alzw.decompress(packed) == b"".join(files.values())
    damaged = bytearray(packed)
    damaged[blocks[1].offset + 3] ^= 0x04
    with pytest.raises(alzw.AlzwError) as raised:
        alzw.read_blocks(io.BytesIO(damaged), blocks)
    assert (raised.value.name, raised.value.block) == ("bad_block", 2)
