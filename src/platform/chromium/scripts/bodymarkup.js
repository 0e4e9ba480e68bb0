// The page's read: the markup inside the body of the live document, exactly as body.innerHTML gives
// it, except that every relative address in it is resolved to the absolute address the page itself
// resolves it to (addresses.js), and that <meta http-equiv=refresh> elements are left out. Once the
// markup stands in another file, a relative address would point at that file's folder, and a
// refresh would leave it. This entry composes the parts of the read, each in a file of its own.
//
// The live document is only read (its scripts may watch it): the changes are made in a copy of the
// body in a document of our own, each live element paired with its copy once, before anything of
// the copy changes. That document has no browsing context, so nothing in the copy runs or loads (no
// custom element's constructor, no picture, no video). It serializes as the page does but for
// <noscript> (noscripts.js). Should the copy ever serialize otherwise than the page, the page's
// markup is taken as it stands: what is not understood is not changed. The open shadow trees of web
// components come along as declarative shadow trees (shadowtrees.js).
//
// The markup is given as the joined page holds it: as inserting it at the end of an empty page's
// body makes it. Asked for {mainOnly: true}, it is the markup of the page's main content instead:
// the one it marks (maincontent.js), else, asked for {guessMain: true}, the element that holds what
// an article reader takes for its text (contentguess.js), chosen in the call that reads it, and in
// either, asked for {guessMain: true}, without what the reader leaves out of its article; else the
// body's, and asked for {siteBars: true}, its blocks tell which of its parts other pages of its site
// may have too (siteblocks.js). Asked for {forBook: true}, its permalink signs and the controls
// that need a script are left out (permalinks.js, deadcontrols.js) and, without the page's styles,
// the sizes and places its layout wrote on its elements (layoutboxes.js). Asked for {pageStyles: true}, for a joined file that carries the
// page's style sheets, the page is restyled (restyling.js) and its main content stands in empty
// shells of its ancestors. Asked for {forShaping: true}, the places of its names and references are
// told (references.js).
//
// Runs as a function in a script world of its own; returns null when the document has no body,
// else always the same shape: {markup, title, addresses, mainContent, language, author,
// asksForPassword, names, references, heading, blocks, textLength, contentWords, readerLeftOutWords,
// pictures, pending}: the
// document's title, the address it was loaded from (request.loadedAddress) and its own without their
// fragments, which content was taken ('marked', 'guessed' or 'body'), its root element's language,
// the author its metadata names, whether it shows a password field, and what the parts give.
//
// Asked for {pictures: true}, the markup is not made yet: pictures lists the pictures of the read
// (pictures.js), as {address, broken}, and the read waits in our world under the token pending for
// a second call, {finish: token, inline: {address: data address}}, which puts the data addresses of
// those pictures in its markup and gives the whole read (null when no read waits under that token).
// Nothing of the page is looked at again by then: what its scripts did in between is not in it.
function (request) {
    const PENDING = 'quiltpagePendingRead';
    if (request.finish !== undefined) {
        const pending = globalThis[PENDING];
        delete globalThis[PENDING];
        return pending && pending.token === request.finish ? pending.finish(request.inline || {}) : null;
    }

    const HTML = 'http://www.w3.org/1999/xhtml';
    const SVG = 'http://www.w3.org/2000/svg';
    const XLINK = 'http://www.w3.org/1999/xlink';

    const body = document.body;
    if (!body)
        return null;
    const markup = body.innerHTML;

    // The text of an element as a reader reads it: its blanks as one space.
    const textOf = element => element.textContent.replace(/\s+/g, ' ').trim();

    // @include csstext.js
    // @include maincontent.js
    // @include contentguess.js
    // @include addresses.js
    // @include pictures.js
    // @include noscripts.js
    // @include shadowtrees.js
    // @include pagecontent.js
    // @include siteblocks.js
    // @include permalinks.js
    // @include deadcontrols.js
    // @include layoutboxes.js
    // @include restyling.js
    // @include references.js

    // The element whose markup is taken.
    const mainOnly = Boolean(request.mainOnly);
    const marked = mainOnly ? markedMainContent(body) : null;
    const guess = mainOnly && request.guessMain ? guessedMainContent(body) : null;
    const guessed = !marked && guess ? guess.holder : null;
    const root = marked ?? guessed ?? body;
    const rootMarkup = root === body ? markup : root.outerHTML;
    const documentBase = document.baseURI;
    const {absolute, resolveCopy} = addressResolution(documentBase, document.URL);

    // The elements of a live tree (the root and what it holds, or a shadow tree) that match a selector.
    const within = (tree, selector) => tree === body || tree instanceof ShadowRoot
                                           ? [...tree.querySelectorAll(selector)]
                                           : [tree, ...tree.querySelectorAll(selector)].filter(
                                                 element => element.matches(selector));
    const shadowTreesIn = tree => within(tree, '*').filter(element => element.shadowRoot).flatMap(
        host => [host.shadowRoot, ...shadowTreesIn(host.shadowRoot)]);
    const withShells = request.pageStyles && root !== body ? shellsAround(root, body) : html => html;

    // What the read says of the page besides its markup, taken now.
    const withoutFragment = address => {
        try {
            const url = new URL(address);
            url.hash = '';
            return url.href;
        } catch (e) {
            return null;
        }
    };
    const author = document.querySelector('meta[name="author" i]');
    const facts = {title: document.title,
                   addresses: [...new Set([request.loadedAddress, document.URL].map(withoutFragment))].filter(a => a),
                   mainContent: marked ? 'marked' : guessed ? 'guessed' : 'body',
                   language: document.documentElement.lang, author: author ? author.content.trim() : '',
                   asksForPassword: [...document.querySelectorAll('input[type="password" i]')]
                       .some(field => field.getClientRects().length > 0),
                   names: [], references: [], heading: '', blocks: [], textLength: 0, contentWords: 0,
                   readerLeftOutWords: 0, pictures: [], pending: ''};

    // The copy, and the pairing of the live elements with theirs.
    const copyDocument = document.implementation.createHTMLDocument('');
    const copy = copyDocument.importNode(body, true);
    const nonce = Math.random().toString(36).slice(2);
    const pairing = (live, copied) => {
        const liveElements = live.querySelectorAll('*');
        const copiedElements = copied.querySelectorAll('*');
        let copies = null;
        return element => {
            if (!copies)
                copies = new Map([...liveElements].map((element, index) => [element, copiedElements[index]]));
            return copies.get(element) ?? null;
        };
    };
    const copyOf = pairing(body, copy);

    const blocks = siteBlocks(body, mainOnly && !marked && request.siteBars, copyOf);
    const pictures = copiedPictures(absolute, documentBase);
    const noscripts = noscriptStandIns(copyDocument, nonce);
    const shadows = shadowStandIns(copyDocument, nonce, pairing, (live, copied, copyIn) => {
        noscripts.standIn(live, copied);
        pictures.record(live, copyIn);
        resolveCopy(copied, false);
    });
    const hosts = shadowTreesIn(root).length > 0 ? shadows.hostCopies(body, copyOf) : [];
    const restyle = request.pageStyles ? pageRestyling(root, within, copyOf) : () => false;

    // The joined page holds each page's body as inserting it at the end of an empty page's body
    // (about:blank, which has no doctype) makes it: that page's parser may read some markup otherwise
    // than this page's did. A joined file with the pages' styles shows them as their pages did, in
    // standards mode.
    const asRead = html => {
        const doctype = request.pageStyles ? '<!DOCTYPE html>' : '';
        const joined = new DOMParser().parseFromString(doctype + '<html><head></head><body></body></html>', 'text/html');
        joined.body.insertAdjacentHTML('beforeend', html);
        const read = Object.assign({}, facts);
        if (request.forShaping)
            Object.assign(read, referencesOf(joined));
        else
            read.markup = joined.body.innerHTML;
        return blocks.placed(read);
    };
    // The read, or with pictures their list, the read waiting in our world for their data addresses.
    const given = (finish, listed) => {
        if (!request.pictures)
            return finish({});
        globalThis[PENDING] = {token: nonce, finish};
        return Object.assign({}, facts, {markup: '', pictures: listed, pending: nonce});
    };

    const asItStands = () => given(() => asRead(rootMarkup), []);
    if (!noscripts.standIn(body, copy) || noscripts.asThePageWrites(copy.innerHTML) !== markup)
        return asItStands();
    const copiedRoot = copyOf(root) ?? copy;
    // What the article reader leaves out of the element it chose goes.
    const readerLeftOut = (guess && root !== body ? guess.leftOutOf(root) : []).map(copyOf).filter(copied => copied);
    const wordsOf = element => textOf(element).split(' ').filter(word => word).length;
    if (readerLeftOut.length > 0)
        Object.assign(facts, {contentWords: wordsOf(copiedRoot),
                              readerLeftOutWords: readerLeftOut.reduce((sum, copied) => sum + wordsOf(copied), 0)});
    readerLeftOut.forEach(copied => copied.remove());
    pictures.record(root, copyOf);
    shadows.standIn(hosts);
    const serialized = () => noscripts.restored(shadows.restored(root === body ? copy.innerHTML : copiedRoot.outerHTML));
    const styled = restyle(copiedRoot);
    const permalinksLeftOut = request.forBook && withoutPermalinks(copiedRoot);
    const controlsLeftOut = request.forBook && withoutControls(copiedRoot);
    const boxesFlowing = request.forBook && !request.pageStyles && withoutLayoutBoxes(copiedRoot);
    const blocksMarked = blocks.mark(copyDocument, nonce);
    const changed = resolveCopy(copiedRoot, root !== body) || hosts.length > 0 || styled || readerLeftOut.length > 0 ||
                    permalinksLeftOut || controlsLeftOut || boxesFlowing || blocksMarked || noscripts.rewritten();

    // The trees of the markup read: the root's copy, and the copies of the shadow trees in it. The
    // elements of each that match a selector: a shadow tree's and the body's own are not part of it.
    const trees = [copiedRoot, ...shadows.trees()];
    const elementsIn = (tree, selector) => tree === copiedRoot && root !== body
                                               ? [tree, ...tree.querySelectorAll(selector)].filter(
                                                     element => element.matches(selector))
                                               : [...tree.querySelectorAll(selector)];
    const listed = new Map();
    if (request.pictures)
        pictures.each(trees, elementsIn, (address, broken = false) => {
            if (address && !address.startsWith('data:'))
                listed.set(address, broken && (listed.get(address) ?? true));
            return undefined;
        });
    return given(inline => {
        const pictured = Object.keys(inline).length > 0 && pictures.each(trees, elementsIn, address => inline[address]);
        return asRead(withShells(changed || pictured ? serialized() : rootMarkup));
    }, [...listed].map(([address, broken]) => ({address, broken})));
}
