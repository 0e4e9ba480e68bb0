    // Part of the page's read (bodymarkup.js): the pictures of the copied markup, where they stand:
    // those of its <img> (the source each chose, which only the live one knows; broken when it shows
    // none), <input type=image>, <video poster> and SVG <image>, and the url() references of its
    // style attributes and style sheets. Needs rewrittenCss (csstext.js) and the namespaces SVG and
    // XLINK.
    //
    // record(live, copyIn) notes the source of each <img> of a live tree by its copy;
    // each(trees, elementsIn, put) calls put(address, broken) for each picture of the copied trees
    // (elementsIn(tree, selector) gives the elements of a tree that match), and each that put gives a
    // data address for takes it (an <img> then loses its srcset and sizes, and the <source>
    // elements of its <picture>): whether any did.
    const copiedPictures = (absolute, documentBase) => {
        const sources = new Map();
        const record = (live, copyIn) => {
            for (const image of live.querySelectorAll('img')) {
                const copiedImage = copyIn(image);
                if (copiedImage)
                    sources.set(copiedImage, {address: image.currentSrc,
                                              broken: !image.complete || image.naturalWidth === 0});
            }
        };
        const each = (trees, elementsIn, put) => {
            let replaced = false;
            const inStyle = css => rewrittenCss(css, value => {
                const data = put(absolute(value, documentBase));
                replaced ||= data !== undefined;
                return data ?? null;
            });
            const inAttribute = (element, name, namespace = null) => {
                const value = element.getAttributeNS(namespace, name);
                const data = value === null ? undefined : put(absolute(value, documentBase));
                if (data !== undefined) {
                    element.setAttributeNS(namespace, name, data);
                    replaced = true;
                }
            };
            for (const tree of trees) {
                for (const image of tree.querySelectorAll('img')) {
                    const source = sources.get(image);
                    const data = source ? put(source.address, source.broken) : undefined;
                    if (data === undefined)
                        continue;
                    image.setAttribute('src', data);
                    image.removeAttribute('srcset');
                    image.removeAttribute('sizes');
                    if (image.parentElement && image.parentElement.localName === 'picture')
                        image.parentElement.querySelectorAll(':scope > source').forEach(source => source.remove());
                    replaced = true;
                }
                for (const element of elementsIn(tree, 'input[type=image i][src], video[poster]'))
                    inAttribute(element, element.localName === 'video' ? 'poster' : 'src');
                for (const image of tree.querySelectorAll('image')) {
                    if (image.namespaceURI !== SVG)
                        continue;
                    inAttribute(image, 'href');
                    inAttribute(image, 'href', XLINK);
                }
                for (const styled of elementsIn(tree, '[style]'))
                    styled.setAttribute('style', inStyle(styled.getAttribute('style')));
                for (const sheet of tree.querySelectorAll('style')) {
                    for (const child of sheet.childNodes) {
                        if (child.nodeType === Node.TEXT_NODE)
                            child.data = inStyle(child.data);
                    }
                }
            }
            return replaced;
        };
        return {record, each};
    };
