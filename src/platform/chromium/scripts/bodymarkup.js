// The markup inside the body of the live document, exactly as body.innerHTML gives it, except that
// every relative address in it is resolved to the absolute address the page itself resolves it to,
// and that <meta http-equiv=refresh> elements are left out. Once the markup stands in another file,
// a relative address would point at that file's folder, and a refresh would leave it.
//
// The live document is only read (its scripts may watch it): the addresses are resolved in a copy
// of the body made in a document of our own. That document has no browsing context, so nothing in
// the copy runs or loads (no custom element's constructor, no picture, no video). It serializes as
// the page does but for <noscript>, whose text the page, running scripts, writes as it stands:
// stand-ins take their place in the copy and the page's own markup of each is put back. Should the
// copy ever serialize otherwise than the page, the page's markup is returned as it stands: what is
// not understood is not changed.
//
// The open shadow trees of web components come along in the markup as declarative shadow trees
// (<template shadowrootmode="open">, first in their hosts), their addresses resolved as well, so
// that they show in another file without any script.
//
// The markup is given as the joined page holds it: as inserting it at the end of an empty page's
// body makes it. Asked for {mainOnly: true}, it is the markup of the page's main content instead:
// the one <main> element, or the one element with role="main", that is rendered; when there is
// none or more than one, the one <article> that is rendered; otherwise the body's, as above.
//
// Asked for {withoutPermalinks: true} (for a book), its permalink signs (a "¶" after a heading,
// linking to it) are left out. With the main content only, of a page that marks none, asked for {guessMain: true},
// the element that holds what an article reader takes for its text stands for it (chosen here, in the
// call that reads it); asked for {siteBars: true}, the markup is the body's, and its blocks tell which of
// its parts other pages of its site may have too (see below). mainContent says which was taken:
// 'marked', 'guessed' or 'body'.
//
// Runs as a function in a script world of its own; returns null when the document has no body,
// else {markup, title, addresses, language, author, asksForPassword}: the document's title, the
// address it was loaded from (request.loadedAddress) and its own, without their fragments, its root
// element's language, the author its metadata names, and whether it shows a password field.
// Asked {forShaping: true}, it gives names, references and heading too: see referencesOf(). Asked
// {pageStyles: true}, for a joined file that carries the page's style sheets, it leaves the page's own <style> and
// <link rel=stylesheet> elements out, and puts the main content (when that is asked for) in empty
// shells of its ancestors, so that selectors that reach it through them still match.
//
// Asked for {pictures: true}, the page is read all the same, but what is given is {token, pictures}: the pictures of
// the markup read, as {address, broken}: those of its <img> (the source each chose; broken when it shows none),
// <input type=image>, <video poster> and SVG <image>, and the url() references of its style attributes and style
// sheets. The read waits in our world for a second call, {finish: token, inline: {address: data address}}, which
// puts the data addresses of those pictures in its markup (an <img> then loses its srcset and sizes, and the <source>
// elements of its <picture>) and gives it as above; null when no read waits under that token. Nothing of the page is
// looked at again by then: what its scripts did in between is not in the read.
//
// Each live element is paired with its copy once, before anything of the copy changes.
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

    // The attributes of HTML elements that hold addresses, and how: one address, a srcset, or a
    // list of addresses separated by blanks.
    const one = (...elements) => ({kind: 'url', elements: new Set(elements)});
    const ADDRESS_ATTRIBUTES = {
        href: one('a', 'area', 'link', 'base'),
        src: one('img', 'source', 'iframe', 'frame', 'embed', 'script', 'input', 'video', 'audio', 'track'),
        srcset: {kind: 'srcset', elements: new Set(['img', 'source'])},
        poster: one('video'),
        action: one('form'),
        formaction: one('button', 'input'),
        cite: one('blockquote', 'q', 'del', 'ins'),
        data: one('object'),
        background: one('body', 'table', 'thead', 'tbody', 'tfoot', 'tr', 'td', 'th'),
        longdesc: one('img', 'iframe', 'frame'),
        ping: {kind: 'list', elements: new Set(['a', 'area'])},
    };

    const body = document.body;
    if (!body)
        return null;
    const markup = body.innerHTML;

    // @include maincontent.js
    // @include contentguess.js

    // The element whose markup is taken: the body, or the page's main content: the one it marks,
    // else, when asked, the one guessed for it.
    const mainOnly = Boolean(request.mainOnly);
    const marked = mainOnly ? markedMainContent(body) : null;
    const guessed = mainOnly && !marked && request.guessMain ? guessedMainContent(body) : null;
    const root = marked ?? guessed ?? body;
    const mainContent = marked ? 'marked' : guessed ? 'guessed' : 'body';
    const rootMarkup = root === body ? markup : root.outerHTML;
    const documentBase = document.baseURI;
    // A <base> element's own address is resolved against the document's address.
    const fallbackBase = document.URL;

    // The absolute address for a relative one; null when the value stays as it is: empty, only a
    // fragment (it points within the joined page), already with a scheme, or not resolvable.
    function resolved(value, base) {
        const trimmed = value.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
        if (trimmed === '' || trimmed.startsWith('#') || /^[A-Za-z][A-Za-z0-9+.\-]*:/.test(trimmed))
            return null;
        try {
            const absolute = new URL(value, base).href;
            return absolute === value ? null : absolute;
        } catch (e) {
            return null;
        }
    }

    function resolvedOrSame(value, base) {
        const absolute = resolved(value, base);
        return absolute === null ? value : absolute;
    }

    // Every candidate address of a srcset, parsed as the HTML standard parses it; the descriptors,
    // commas and blanks stay exactly as they are.
    function resolvedSrcset(value, base) {
        const isSpace = c => c === ' ' || c === '\t' || c === '\n' || c === '\f' || c === '\r';
        let out = '';
        let copied = 0;
        let at = 0;
        while (at < value.length) {
            while (at < value.length && (isSpace(value[at]) || value[at] === ','))
                ++at;
            if (at >= value.length)
                break;
            const start = at;
            while (at < value.length && !isSpace(value[at]))
                ++at;
            let end = at;
            if (value[end - 1] === ',') {
                while (end > start && value[end - 1] === ',')
                    --end;
            } else {
                // The descriptors run to a comma outside parentheses, or to the end.
                let inParens = false;
                for (; at < value.length; ++at) {
                    const c = value[at];
                    if (inParens) {
                        if (c === ')')
                            inParens = false;
                    } else if (c === '(') {
                        inParens = true;
                    } else if (c === ',') {
                        ++at;
                        break;
                    }
                }
            }
            const absolute = resolved(value.slice(start, end), base);
            if (absolute !== null) {
                out += value.slice(copied, start) + absolute;
                copied = end;
            }
        }
        return copied === 0 ? value : out + value.slice(copied);
    }

    function resolvedList(value, base) {
        return value.replace(/[^\t\n\f\r ]+/g, token => resolvedOrSame(token, base));
    }

    // The absolute address of a reference as the page resolves it, or null.
    function absolute(value, base) {
        try {
            return new URL(value, base).href;
        } catch (e) {
            return null;
        }
    }

    // @include csstext.js

    // A style's relative addresses resolved.
    const resolvedStyle = css => rewrittenCss(css, value => resolved(value, documentBase));

    // The new value of an attribute, or null when it keeps its own.
    function resolvedAttribute(element, attribute) {
        const name = attribute.localName;
        const value = attribute.value;
        let result = value;
        if (attribute.namespaceURI === null && name === 'style') {
            result = resolvedStyle(value);
        } else if (element.namespaceURI === SVG) {
            if (name === 'href' && (attribute.namespaceURI === null || attribute.namespaceURI === XLINK))
                result = resolvedOrSame(value, documentBase);
        } else if (element.namespaceURI === HTML && attribute.namespaceURI === null &&
                   Object.hasOwn(ADDRESS_ATTRIBUTES, name)) {
            const rule = ADDRESS_ATTRIBUTES[name];
            if (rule.elements.has(element.localName)) {
                const base = element.localName === 'base' ? fallbackBase : documentBase;
                result = rule.kind === 'srcset' ? resolvedSrcset(value, base)
                       : rule.kind === 'list' ? resolvedList(value, base)
                       : resolvedOrSame(value, base);
            }
        }
        return result === value ? null : result;
    }

    // The elements of a tree (the root and what it holds, or a shadow tree) that match a selector.
    const within = (tree, selector) => tree === body || tree instanceof ShadowRoot
                                           ? [...tree.querySelectorAll(selector)]
                                           : [tree, ...tree.querySelectorAll(selector)].filter(
                                                 element => element.matches(selector));
    // The open shadow trees of web components come along as declarative shadow trees, so that they
    // show in the joined file without any script: those of the hosts in a tree, and theirs in turn.
    const hostsIn = tree => within(tree, '*').filter(element => element.shadowRoot);
    const shadowTreesIn = tree => hostsIn(tree).flatMap(host => [host.shadowRoot, ...shadowTreesIn(host.shadowRoot)]);
    const shadowTrees = shadowTreesIn(root);

    // With the page's styles, the main content stands in empty shells of its ancestors, so that
    // selectors that reach it through them still match.
    const shells = [];
    if (request.pageStyles && root !== body) {
        const shellsDocument = document.implementation.createHTMLDocument('');
        for (let ancestor = root.parentElement; ancestor && ancestor !== body; ancestor = ancestor.parentElement)
            shells.push(shellsDocument.importNode(ancestor, false).outerHTML);
    }
    const withShells = html => shells.reduce((inner, shell) => {
        const open = shell.slice(0, shell.lastIndexOf('</'));
        return open + inner + shell.slice(open.length);
    }, html);

    // The joined page holds each page's body as inserting it at the end of an empty page's body
    // (about:blank, which has no doctype) makes it: that page's parser may read some markup otherwise
    // than this page's did.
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
                   mainContent, language: document.documentElement.lang, author: author ? author.content.trim() : '',
                   asksForPassword: [...document.querySelectorAll('input[type="password" i]')]
                       .some(field => field.getClientRects().length > 0)};
    const asRead = html => {
        // A joined file with the pages' styles shows them as their pages did, in standards mode.
        const doctype = request.pageStyles ? '<!DOCTYPE html>' : '';
        const joined = new DOMParser().parseFromString(doctype + '<html><head></head><body></body></html>', 'text/html');
        joined.body.insertAdjacentHTML('beforeend', html);
        const read = Object.assign({}, facts);
        if (request.forShaping)
            Object.assign(read, referencesOf(joined));
        else
            read.markup = joined.body.innerHTML;
        return placedBlocks(read);
    };

    // For a shaping of the joined file: the markup with the places where it names or refers to a
    // name of its own (an id, the name of an <a> or a <map>) or links to a page, so that the joined
    // file can make its names unique and its links lead within it without parsing the markup again;
    // the names; and the first heading.
    const ID_LISTS = ['for', 'list', 'form', 'headers', 'popovertarget', 'itemref', 'aria-activedescendant',
                      'aria-controls', 'aria-describedby', 'aria-details', 'aria-errormessage', 'aria-flowto',
                      'aria-labelledby', 'aria-owns'];
    const SVG_REFERENCES = ['fill', 'stroke', 'clip-path', 'mask', 'filter', 'marker-start', 'marker-mid',
                            'marker-end'];
    const REFERRING = ['[id]', 'a[name]', 'map[name]', '[style]', 'style', '[*|href]', '[usemap]',
                       ...ID_LISTS.map(name => '[' + name + ']'), ...SVG_REFERENCES.map(name => '[' + name + ']')]
                          .join(',');
    const linkKind = (element, value) => {
        if (value.startsWith('#'))
            return {kind: 'fragment'};
        if ((element.localName !== 'a' && element.localName !== 'area') ||
            (element.namespaceURI !== HTML && element.namespaceURI !== SVG))
            return null;
        try {
            const url = new URL(value);
            const fragment = url.hash.slice(1);
            url.hash = '';
            return {kind: 'link', linkTarget: url.href, fragment};
        } catch (e) {
            return null;
        }
    };
    const referenceKind = (element, attribute) => {
        const name = attribute.localName;
        const value = attribute.value;
        if (attribute.namespaceURI === XLINK)
            return name === 'href' ? linkKind(element, value) : null;
        if (attribute.namespaceURI !== null)
            return null;
        if (name === 'id' || (name === 'name' && element.namespaceURI === HTML &&
                              (element.localName === 'a' || element.localName === 'map')))
            return value ? {kind: 'name'} : null;
        if (name === 'style')
            return /url\(/i.test(value) ? {kind: 'css'} : null;
        if (name === 'href')
            return linkKind(element, value);
        if (element.namespaceURI === SVG)
            return SVG_REFERENCES.includes(name) && /url\(/i.test(value) ? {kind: 'css'} : null;
        if (element.namespaceURI !== HTML)
            return null;
        if (name === 'usemap')
            return value.startsWith('#') ? {kind: 'fragment'} : null;
        return ID_LISTS.includes(name) ? {kind: 'list'} : null;
    };
    const referencesOf = joined => {
        // Each place gets a token of its own, the markup is serialized, and each token is put back as
        // the value it stood for, serialized as the browser does: where it stands is then known.
        const nonce = Math.random().toString(36).slice(2);
        const references = [];
        const names = new Set();
        const mark = (reference, put) => {
            put('\uE000' + nonce + '.' + references.length + '\uE001');
            references.push(reference);
        };
        for (const element of joined.body.querySelectorAll(REFERRING)) {
            for (const attribute of Array.from(element.attributes)) {
                const reference = referenceKind(element, attribute);
                if (reference === null)
                    continue;
                if (reference.kind === 'name')
                    names.add(attribute.value);
                mark(Object.assign(reference, {value: attribute.value, written: 'attribute'}),
                     token => attribute.value = token);
            }
            if (element.localName !== 'style')
                continue;
            // An HTML style sheet is raw text; an SVG one is text like any other, with its < and &
            // escaped.
            const written = element.namespaceURI === HTML ? 'raw' : 'text';
            for (const child of element.childNodes) {
                if (child.nodeType === Node.TEXT_NODE && /url\(/i.test(child.data))
                    mark({kind: 'css', value: child.data, written}, token => child.data = token);
            }
        }
        const html = joined.body.innerHTML;
        const probe = joined.createElement('b');
        const escaped = (value, written) => {
            if (written === 'raw')
                return value;
            if (written === 'text') {
                probe.textContent = value;
                return probe.innerHTML;
            }
            probe.setAttribute('v', value);
            const outer = probe.outerHTML;
            return outer.slice(outer.indexOf('"') + 1, outer.lastIndexOf('"'));
        };
        let markup = '';
        let copied = 0;
        for (const token of html.matchAll(new RegExp('\uE000' + nonce + '\\.(\\d+)\uE001', 'g'))) {
            const reference = references[Number(token[1])];
            const text = escaped(reference.value, reference.written);
            markup += html.slice(copied, token.index);
            reference.at = markup.length;
            reference.length = text.length;
            markup += text;
            copied = token.index + token[0].length;
        }
        markup += html.slice(copied);
        const heading = joined.body.querySelector('h1, h2, h3, h4, h5, h6');
        return {markup, names: [...names], references,
                heading: heading ? heading.textContent.replace(/\s+/g, ' ').trim() : ''};
    };

    const copyDocument = document.implementation.createHTMLDocument('');
    const copy = copyDocument.importNode(body, true);
    const nonce = Math.random().toString(36).slice(2);
    // The copy of a live element: the one at the same place among the elements of its tree (the body,
    // or a shadow tree), taken before anything of the copy changes. Those lists do not change
    // after: the map is made of them when first needed.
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

    // With the main content only, of a page that marks none, asked for {siteBars: true}: the blocks
    // of the page that may be bars its site repeats on its pages (a header, a menu, a Prev/Next bar,
    // a banner), for the joined file to leave out those that other pages of the site have too.
    // From the body down, the element that holds most of the text is the page's own and is looked
    // into; each element beside it is a block (in a run of those before it, or after it, or of the
    // children of the last one looked into), with what tells whether another page has it too:
    // where it stands (the names and classes of its elements from the body, and its place among
    // its siblings, from the start and from the end), hashes of its markup and of its text, how
    // much text it holds, and, when that is little, what each of its links says first (those that say
    // something).
    const blocks = [];
    const SKIPPED = new Set(['script', 'style', 'template', 'link', 'meta', 'noscript']);
    const hashOf = text => {
        let h1 = 0xdeadbeef, h2 = 0x41c6ce57;
        for (let i = 0; i < text.length; ++i) {
            const c = text.charCodeAt(i);
            h1 = Math.imul(h1 ^ c, 2654435761);
            h2 = Math.imul(h2 ^ c, 1597334677);
        }
        h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
        h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
        return (h2 >>> 0).toString(16).padStart(8, '0') + (h1 >>> 0).toString(16).padStart(8, '0');
    };
    const textOf = element => element.textContent.replace(/\s+/g, ' ').trim();
    const linkText = link => textOf(link) + [...link.querySelectorAll('img[alt]')].map(image => image.alt).join(' ');
    // What a link says first: its first text, or the alternative text of a picture before it ("Next"
    // in <a><b>Next</b> Chapter 2</a>).
    const linkLabel = link => {
        const walker = document.createTreeWalker(link, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const text = node.nodeType === Node.TEXT_NODE ? node.data : node.localName === 'img' ? node.alt ?? '' : '';
            if (text.trim())
                return text.replace(/\s+/g, ' ').trim();
        }
        return '';
    };
    const placeOf = element => {
        const names = [];
        for (let at = element; at && at !== body; at = at.parentElement)
            names.unshift(at.localName + [...at.classList].sort().map(name => '.' + name).join(''));
        return names.join('>');
    };
    if (mainOnly && !marked && request.siteBars) {
        for (let parent = body, level = 0; parent; ++level) {
            const children = [...parent.children].filter(child => !SKIPPED.has(child.localName));
            const total = parent.textContent.length;
            const own = children.find(child => child.textContent.length * 2 > total) ?? null;
            const ownIndex = children.indexOf(own);
            children.forEach((child, index) => {
                if (child === own)
                    return;
                const text = textOf(child);
                blocks.push({element: child, run: level * 2 + (own && index > ownIndex ? 1 : 0),
                             place: placeOf(child), fromStart: index,
                             fromEnd: children.length - 1 - index, markup: hashOf(child.outerHTML),
                             text: text ? hashOf(text) : '', textLength: text.length,
                             // A link that says nothing (an icon without alternative text) tells no bar.
                             linkTexts: text.length <= 400 ? [...child.querySelectorAll('a[href]')].map(linkLabel)
                                                                 .filter(label => label) : []});
            });
            parent = own;
        }
    }
    // A permalink sign: a link to the element it stands in (a heading, a definition, a caption: its
    // id, one of its ancestors', or a name beside it) whose text is one sign ("¶", "#"), or nothing.
    const isPermalink = link => {
        const text = linkText(link);
        if ([...text].length > 1 || /[\p{L}\p{N}]/u.test(text))
            return false;
        let name = link.getAttribute('href').slice(1);
        try {
            name = decodeURIComponent(name);
        } catch (e) {
        }
        for (let at = link.parentElement; at; at = at.parentElement) {
            if (at.id === name)
                return true;
        }
        return [...link.parentElement.querySelectorAll('[id], a[name]')].some(
            element => element !== link && (element.id === name || element.getAttribute('name') === name));
    };
    // Each block stands between two comments of the copy; once the markup is made, they give way
    // to where it stands there.
    const BLOCK = 'quiltpage-block-' + nonce + '-';
    const markBlocks = () => {
        blocks.forEach((block, index) => {
            const copied = copyOf(block.element);
            if (!copied)
                return;
            copied.before(copyDocument.createComment(BLOCK + index));
            copied.after(copyDocument.createComment('/' + BLOCK + index));
        });
        return blocks.length > 0;
    };
    const placedBlocks = read => {
        if (blocks.length === 0)
            return read;
        const marks = [...read.markup.matchAll(new RegExp('<!--(/?)' + BLOCK + '(\\d+)-->', 'g'))];
        let markup = '';
        let copied = 0;
        const found = [];
        for (const mark of marks) {
            markup += read.markup.slice(copied, mark.index);
            const block = blocks[Number(mark[2])];
            if (mark[1])
                found.push({at: block.at, length: markup.length - block.at, run: block.run, place: block.place,
                            fromStart: block.fromStart, fromEnd: block.fromEnd, markup: block.markup,
                            text: block.text, textLength: block.textLength, linkTexts: block.linkTexts});
            else
                block.at = markup.length;
            copied = mark.index + mark[0].length;
        }
        markup += read.markup.slice(copied);
        // What stood after each mark moves back by the marks before it.
        const shifts = [];
        let removed = 0;
        for (const mark of marks)
            shifts.push([mark.index, removed += mark[0].length]);
        for (const reference of read.references ?? []) {
            let shift = 0;
            for (const [at, total] of shifts) {
                if (at >= reference.at)
                    break;
                shift = total;
            }
            reference.at -= shift;
        }
        return Object.assign(read, {markup, blocks: found, textLength: bodyTextLength});
    };
    const bodyTextLength = blocks.length > 0 ? textOf(body).length : 0;
    // The shadow hosts of a tree, each with its copy.
    const hostCopies = (live, copyIn) => [...live.querySelectorAll('*')].flatMap(
        element => element.shadowRoot ? [[element, copyIn(element)]] : []);
    const hosts = shadowTrees.length > 0 ? hostCopies(body, copyOf) : [];

    // With the page's styles, a box that the page had scrolled (a sidebar scrolled to the current
    // chapter) opens scrolled as it stood, without any script: the first element at or below its
    // top is the box's initial target, the box's scroll padding making up the rest.
    // The part is the containing block of the page's fixed elements: one that the window's height
    // stretched (a sidebar from top to bottom) keeps that height rather than the part's.
    const restyled = [];
    if (request.pageStyles) {
        for (const element of within(root, '*')) {
            const style = getComputedStyle(element);
            if (style.position === 'fixed' && style.top !== 'auto' && style.bottom !== 'auto')
                restyled.push([copyOf(element), 'bottom: auto; height: calc(100vh - ' + style.top + ' - ' +
                                                style.bottom + ')']);
        }
        for (const box of within(root, '*')) {
            if (box.scrollTop <= 0)
                continue;
            const boxTop = box.getBoundingClientRect().top + box.clientTop - box.scrollTop;
            for (const element of box.querySelectorAll('*')) {
                const top = element.getBoundingClientRect().top - boxTop;
                // An inline box cannot be the target.
                if (top >= box.scrollTop && getComputedStyle(element).display !== 'inline') {
                    restyled.push([copyOf(element), 'scroll-initial-target: nearest']);
                    restyled.push([copyOf(box), 'scroll-padding-top: ' + (top - box.scrollTop) + 'px']);
                    break;
                }
            }
        }
    }

    // What is given: the read, or with pictures their list, the read waiting in our world for their
    // data addresses.
    const given = (finish, pictures) => {
        if (!request.pictures)
            return finish({});
        globalThis[PENDING] = {token: nonce, finish};
        return {token: nonce, pictures};
    };

    // Each <noscript> of the copy, which serializes otherwise than the page's, is a stand-in for the
    // page's own markup of it.
    const noscripts = [];
    const standInNoscripts = (live, copied) => {
        const liveNoscripts = live.querySelectorAll('noscript');
        const copiedNoscripts = copied.querySelectorAll('noscript');
        if (liveNoscripts.length !== copiedNoscripts.length)
            return false;
        copiedNoscripts.forEach((element, index) => element.replaceWith(
            copyDocument.createComment('quiltpage-noscript-' + nonce + '-' + (noscripts.length + index))));
        noscripts.push(...[...liveNoscripts].map(element => element.outerHTML));
        return true;
    };
    // Should the copy not serialize as the page does, the page's markup is taken as it stands.
    const asItStands = () => given(() => asRead(rootMarkup), []);
    if (!standInNoscripts(body, copy))
        return asItStands();
    // One pass over the markup, whatever the number of stand-ins.
    const standIns = new RegExp('<!--quiltpage-noscript-' + nonce + '-(\\d+)-->', 'g');
    const withNoscripts = html => html.replace(standIns, (standIn, index) => noscripts[Number(index)]);
    if (withNoscripts(copy.innerHTML) !== markup)
        return asItStands();
    const copiedRoot = copyOf(root) ?? copy;

    // The source each <img> of the copies chose, which only the live one knows, and whether it shows
    // nothing.
    const imageSources = new Map();
    // Resolves the addresses in the copy of a tree and leaves out a refresh; whether it changed
    // anything.
    const resolveCopy = (live, copied, copyIn, isRoot) => {
        let changed = false;
        for (const image of live.querySelectorAll('img')) {
            const copiedImage = copyIn(image);
            if (copiedImage)
                imageSources.set(copiedImage, {address: image.currentSrc,
                                               broken: !image.complete || image.naturalWidth === 0});
        }
        // In the joined file a refresh would take the reader away from all the pages.
        for (const meta of copied.querySelectorAll('meta[http-equiv]')) {
            if (meta.namespaceURI === HTML && meta.getAttribute('http-equiv').toLowerCase() === 'refresh') {
                meta.remove();
                changed = true;
            }
        }
        // Only the elements that may hold an address are looked at (each one looked at costs). The
        // contents of <template> are not among them, and those of <noscript> are gone. The main
        // content's own element is among them; the body's own attributes are not part of the markup.
        const candidates = Object.keys(ADDRESS_ATTRIBUTES).map(name => '[' + name + ']').join(',') +
                           ',[style],style,[*|href]';
        const elements = [...copied.querySelectorAll(candidates)];
        if (isRoot && root !== body)
            elements.unshift(copied);
        for (const element of elements) {
            for (const attribute of Array.from(element.attributes)) {
                const value = resolvedAttribute(element, attribute);
                if (value !== null) {
                    attribute.value = value;
                    changed = true;
                }
            }
            if (element.localName === 'style' && (element.namespaceURI === HTML || element.namespaceURI === SVG)) {
                for (const child of element.childNodes) {
                    if (child.nodeType !== Node.TEXT_NODE)
                        continue;
                    const css = resolvedStyle(child.data);
                    if (css !== child.data) {
                        child.data = css;
                        changed = true;
                    }
                }
            }
        }
        return changed;
    };

    // Each shadow host of the copy holds a stand-in for its tree, as a <template shadowrootmode>.
    const shadows = [];
    const standInShadows = pairs => {
        for (const [host, copiedHost] of pairs) {
            const copied = copyDocument.createElement('div');
            for (const child of host.shadowRoot.childNodes)
                copied.appendChild(copyDocument.importNode(child, true));
            const copyIn = pairing(host.shadowRoot, copied);
            const inner = hostCopies(host.shadowRoot, copyIn);
            standInNoscripts(host.shadowRoot, copied);
            resolveCopy(host.shadowRoot, copied, copyIn, false);
            standInShadows(inner);
            shadows.push({copied, delegates: host.shadowRoot.delegatesFocus ? ' shadowrootdelegatesfocus=""' : ''});
            copiedHost.prepend(copyDocument.createComment('quiltpage-shadow-' + nonce + '-' + (shadows.length - 1)));
        }
    };
    standInShadows(hosts);
    const shadowStandIns = new RegExp('<!--quiltpage-shadow-' + nonce + '-(\\d+)-->', 'g');
    const withShadows = html => html.replace(shadowStandIns, (standIn, index) => {
        const shadow = shadows[Number(index)];
        return withShadows('<template shadowrootmode="open"' + shadow.delegates + '>' + shadow.copied.innerHTML +
                           '</template>');
    });
    const serialized = () => withNoscripts(withShadows(root === body ? copy.innerHTML : copiedRoot.outerHTML));

    // With the page's styles, which stand elsewhere, its own style sheets are left out of the markup.
    let styled = false;
    if (request.pageStyles) {
        for (const element of copiedRoot.querySelectorAll('style, link[rel]')) {
            if (element.namespaceURI === HTML &&
                (element.localName === 'style' || /(^|\s)stylesheet(\s|$)/i.test(element.getAttribute('rel')))) {
                element.remove();
                styled = true;
            }
        }
    }
    for (const [target, declarations] of restyled) {
        if (!target)
            continue;
        const style = target.getAttribute('style');
        target.setAttribute('style', (style ? style.replace(/;?\s*$/, '; ') : '') + declarations);
        styled = true;
    }
    // In a book, permalink signs ("¶") are left out: without the page's styles that hid them, they
    // would stand in its text, and those of headings in a PDF's outline.
    if (request.withoutPermalinks) {
        for (const link of copiedRoot.querySelectorAll('a[href^="#"]')) {
            if (isPermalink(link)) {
                link.remove();
                styled = true;
            }
        }
    }
    const blocksMarked = markBlocks();
    const changed = resolveCopy(root, copiedRoot, copyOf, true) || hosts.length > 0 || styled || blocksMarked;

    // The trees of the markup read: the root's copy, and the copies of the shadow trees in it. The
    // elements of each that match a selector: a shadow tree's and the body's own are not part of it.
    const trees = [copiedRoot, ...shadows.map(shadow => shadow.copied)];
    const elementsIn = (tree, selector) => tree === copiedRoot && root !== body
                                               ? [tree, ...tree.querySelectorAll(selector)].filter(
                                                     element => element.matches(selector))
                                               : [...tree.querySelectorAll(selector)];
    // Each picture of those trees, where it stands: put(address) gives the data address for one, or
    // undefined; those given take its place. Whether any did.
    const eachPicture = put => {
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
                const source = imageSources.get(image);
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

    const pictures = new Map();
    if (request.pictures)
        eachPicture((address, broken = false) => {
            if (address && !address.startsWith('data:'))
                pictures.set(address, broken && (pictures.get(address) ?? true));
            return undefined;
        });
    return given(inline => {
        const pictured = Object.keys(inline).length > 0 && eachPicture(address => inline[address]);
        return asRead(withShells(changed || pictured ? serialized() : rootMarkup));
    }, [...pictures].map(([address, broken]) => ({address, broken})));
}
