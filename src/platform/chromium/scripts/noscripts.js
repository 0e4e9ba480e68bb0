    // Part of the page's read (bodymarkup.js): a <noscript> of the copy (in a document without
    // scripting) serializes otherwise than the page's (which runs scripts, and writes the element's
    // text as it stands), so each in a copy is a stand-in for the page's own markup of it.
    // standIn(live, copied) puts the stand-ins in a copied tree (false when the trees do not hold as
    // many, and nothing changed); asThePageWrites(html) puts the page's markup of each back in place
    // of them, in one pass whatever their number, and restored(html) the markup that a page running
    // scripts writes: the same, but for a page whose scripts were stopped (one taken at its time
    // limit), which writes the text of a <noscript> as text, where the read keeps it as it stands,
    // so that its pictures stay pictures. rewritten() says whether the two differ.
    const noscriptStandIns = (copyDocument, nonce) => {
        const written = [];
        const restoredMarkup = [];
        const withScripts = element => element.children.length > 0
                                           ? element.outerHTML
                                           : element.cloneNode(false).outerHTML.replace(
                                                 /<\/noscript>$/, () => element.textContent + '</noscript>');
        const standIn = (live, copied) => {
            const liveNoscripts = live.querySelectorAll('noscript');
            const copiedNoscripts = copied.querySelectorAll('noscript');
            if (liveNoscripts.length !== copiedNoscripts.length)
                return false;
            copiedNoscripts.forEach((element, index) => element.replaceWith(
                copyDocument.createComment('quiltpage-noscript-' + nonce + '-' + (written.length + index))));
            written.push(...[...liveNoscripts].map(element => element.outerHTML));
            restoredMarkup.push(...[...liveNoscripts].map(withScripts));
            return true;
        };
        const standIns = new RegExp('<!--quiltpage-noscript-' + nonce + '-(\\d+)-->', 'g');
        const asThePageWrites = html => html.replace(standIns, (standIn, index) => written[Number(index)]);
        const restored = html => html.replace(standIns, (standIn, index) => restoredMarkup[Number(index)]);
        const rewritten = () => restoredMarkup.some((markup, index) => markup !== written[index]);
        return {standIn, asThePageWrites, restored, rewritten};
    };
