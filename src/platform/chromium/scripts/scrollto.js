// Puts the page back where it was scrolled to, and the boxes that revealmeasures.js noted.
function (x, y) {
    scrollTo(x, y);
    for (const [box, left, top] of globalThis.quiltpageScrolledBoxes ?? [])
        box.scrollTo(left, top);
}
