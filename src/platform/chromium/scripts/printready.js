// Resolves once the document's pictures are decoded and its fonts loaded, so that the print shows
// them.
function () {
    return Promise.all([document.fonts.ready,
                        ...[...document.images].map(image => image.decode().catch(() => null))])
        .then(() => true);
}
