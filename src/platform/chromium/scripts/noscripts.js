    // Part of the page's read (bodymarkup.js): a <noscript> of the copy (in a document without
    // scripting) serializes otherwise than the page's (which runs scripts, and writes the element's
    // text as it stands), so each in a copy is a stand-in for the page's own markup of it.
    // standIn(live, copied) puts the stand-ins in a copied tree (false when the trees do not hold as
    // many, and nothing changed); restored(html) puts the page's markup back in place of them, in one
    // pass whatever their number.
    const noscriptStandIns = (copyDocument, nonce) => {
        const noscripts = [];
        const standIn = (live, copied) => {
            const liveNoscripts = live.querySelectorAll('noscript');
            const copiedNoscripts = copied.querySelectorAll('noscript');
            if (liveNoscripts.length !== copiedNoscripts.length)
                return false;
            copiedNoscripts.forEach((element, index) => element.replaceWith(
                copyDocument.createComment('quiltpage-noscript-' + nonce + '-' + (noscripts.length + index))));
            noscripts.push(...[...liveNoscripts].map(element => element.outerHTML));
            return true;
        };
        const standIns = new RegExp('<!--quiltpage-noscript-' + nonce + '-(\\d+)-->', 'g');
        const restored = html => html.replace(standIns, (standIn, index) => noscripts[Number(index)]);
        return {standIn, restored};
    };
