// What the view needs to know to show the page whole, and to give it back its place afterwards; and
// whether there is anything to show: a picture that has not shown what it will (a lazy one not
// loaded yet, or a placeholder that a script swaps for the picture once it comes into view), or a
// lazy frame. The boxes that the page has scrolled (a sidebar at its chapter) are noted in this
// script world, for scrollto.js to give them back their places: a view as tall as the page scrolls
// them back.
function () {
    globalThis.quiltpageScrolledBoxes = [...document.querySelectorAll('*')]
        .filter(box => box.scrollTop !== 0 || box.scrollLeft !== 0)
        .map(box => [box, box.scrollLeft, box.scrollTop]);
    return {
        height: Math.max(document.documentElement ? document.documentElement.scrollHeight : 0,
                         document.body ? document.body.scrollHeight : 0),
        width: innerWidth,
        viewport: innerHeight,
        x: scrollX,
        y: scrollY,
        waiting: [...document.images].some(image => !image.complete || image.naturalWidth <= 1) ||
                 document.querySelector('iframe[loading=lazy i]') !== null,
    };
}
