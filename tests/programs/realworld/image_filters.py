# Grayscale image processing on bytearray and array buffers: a synthetic
# image, box blur, Sobel edges, thresholding, histogram, run-length rows,
# ASCII rendering, rotation and a binary PGM file image built in memory.
from array import array

W, H = 24, 12


def make_image():
    img = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            v = (x * 10 + y * 5) % 256
            if (x - 7) ** 2 + (y - 6) ** 2 <= 16:
                v = 250
            if 15 <= x <= 20 and 2 <= y <= 9:
                v = 20
            img[y * W + x] = v
    return img


def px(img, x, y):
    x = min(max(x, 0), W - 1)
    y = min(max(y, 0), H - 1)
    return img[y * W + x]


def box_blur(img):
    out = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            s = sum(px(img, x + dx, y + dy) for dy in (-1, 0, 1) for dx in (-1, 0, 1))
            out[y * W + x] = s // 9
    return out


def sobel(img):
    out = array('H', [0] * (W * H))
    for y in range(H):
        for x in range(W):
            gx = (px(img, x + 1, y - 1) + 2 * px(img, x + 1, y) + px(img, x + 1, y + 1)
                  - px(img, x - 1, y - 1) - 2 * px(img, x - 1, y) - px(img, x - 1, y + 1))
            gy = (px(img, x - 1, y + 1) + 2 * px(img, x, y + 1) + px(img, x + 1, y + 1)
                  - px(img, x - 1, y - 1) - 2 * px(img, x, y - 1) - px(img, x + 1, y - 1))
            out[y * W + x] = min(abs(gx) + abs(gy), 65535)
    return out


def threshold(img, t):
    return bytearray(255 if v >= t else 0 for v in img)


def histogram(img, bins=8):
    h = [0] * bins
    for v in img:
        h[v * bins // 256] += 1
    return h


def rle_row(row):
    out = []
    prev, n = row[0], 0
    for v in row:
        if v == prev:
            n += 1
        else:
            out.append((prev, n))
            prev, n = v, 1
    out.append((prev, n))
    return out


def ascii_art(img):
    shades = ' .:-=+*#%@'
    return '\n'.join(''.join(shades[img[y * W + x] * len(shades) // 256] for x in range(W)) for y in range(H))


def rotate90(img, w, h):
    out = bytearray(w * h)
    for y in range(h):
        for x in range(w):
            out[x * h + (h - 1 - y)] = img[y * w + x]
    return out


img = make_image()
print(len(img), min(img), max(img), sum(img), img[:8].hex())
print(ascii_art(img))
blur = box_blur(img)
print(sum(blur), list(blur[6 * W:6 * W + 10]))
edges = sobel(img)
print(max(edges), sum(1 for e in edges if e > 300), len(bytes(edges)) // len(edges), len(bytes(edges)))
mask = threshold(blur, 128)
print(ascii_art(mask))
print(histogram(img), histogram(mask, 2), rle_row(mask[6 * W:7 * W]))
rot = rotate90(img, W, H)
back = rotate90(rotate90(rotate90(rot, H, W), W, H), H, W)
print(back == img, rot[:H] == bytes(img[y * W] for y in range(H - 1, -1, -1)))
header = b'P5\n%d %d\n255\n' % (W, H)
pgm = header + bytes(img)
print(len(pgm), pgm[:12], pgm.split(b'\n')[1], pgm[len(header):len(header) + 4] == img[:4])
mv = memoryview(img)
row3 = bytes(mv[3 * W:4 * W])
print(row3[:6], len(row3), mv[0], bytes(mv[-3:]))
inv = bytearray(255 - v for v in img)
print(sum(inv) + sum(img) == 255 * W * H, inv.count(5), inv.find(bytes([235])), img.index(250))
a16 = array('h', [-1, 2, -3])
a16.append(400)
a16.extend([5, 6])
print(list(a16), sum(a16), bytes(a16)[:4], array('B', b'xyz'), array('i', range(3)) + array('i', [9]))
