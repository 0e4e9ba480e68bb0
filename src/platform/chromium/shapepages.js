// Shapes the joined pages into the joined file's body, part by part: given {pages: [{markup,
// addresses, title}], linkPages, contents}, it gives the markup of each part, the list of the pages
// first when contents is asked for.
//
// Each page's part starts with an empty anchor (<a id="quiltpage-N"></a>) whose id is unique in the
// file. Its ids, and the names of its <a> and <map> elements (which fragments and usemap also
// name), are made unique in the file: one that an earlier part (or an anchor) uses already is
// renamed in this part, and the references to it within this part follow (fragment links, SVG
// references and url(#...), for, list, form, headers, usemap, popovertarget, itemref and the aria
// attributes that hold ids). With linkPages, a link to a joined page (the same address but for the
// fragment; the first part of a page joined twice) leads to that part: to the element its fragment
// names there, found as a browser finds it (an id, else the name of an <a>), else to its anchor.
//
// Each page's markup is parsed as the joined page's body holds it, in a document that has no
// browsing context: nothing in it runs or loads. Runs as a function in a script world of its own.
function (request) {
    const HTML = 'http://www.w3.org/1999/xhtml';
    const SVG = 'http://www.w3.org/2000/svg';
    const XLINK = 'http://www.w3.org/1999/xlink';
    const pages = request.pages;

    const scratch = new DOMParser().parseFromString('<html><head></head><body></body></html>', 'text/html');
    const parse = markup => {
        scratch.body.replaceChildren();
        scratch.body.insertAdjacentHTML('beforeend', markup);
        return scratch.body;
    };

    // The names that fragments look for: the ids of every element, and the names of <a> and <map>
    // (usemap finds a map by either).
    const isNamed = element => element.namespaceURI === HTML &&
        (element.localName === 'a' || element.localName === 'map') && element.hasAttribute('name');

    const used = new Set();
    const claim = name => {
        used.add(name);
        return name;
    };
    const contentsId = claim('quiltpage-contents');
    const anchors = pages.map((page, index) => claim('quiltpage-' + (index + 1)));

    // First pass, in order: what each part names, and what it must rename.
    const renames = [];
    const ids = [];
    const anchorNames = [];
    const headings = [];
    for (const page of pages) {
        const body = parse(page.markup);
        const partIds = new Set();
        const partAnchorNames = new Set();
        const names = [];
        for (const element of body.querySelectorAll('[id], a[name], map[name]')) {
            if (element.id) {
                partIds.add(element.id);
                names.push(element.id);
            }
            if (isNamed(element)) {
                const name = element.getAttribute('name');
                if (element.localName === 'a')
                    partAnchorNames.add(name);
                names.push(name);
            }
        }
        // A name of this part that an earlier part (or an anchor) uses is renamed here; the
        // other names of the part are its own, once it is done.
        const own = new Set(names);
        const partRenames = new Map();
        for (const name of own) {
            if (!name || !used.has(name))
                continue;
            let number = 2;
            while (used.has(name + '-' + number) || own.has(name + '-' + number))
                ++number;
            partRenames.set(name, claim(name + '-' + number));
        }
        for (const name of own) {
            if (name && !partRenames.has(name))
                claim(name);
        }
        renames.push(partRenames);
        ids.push(partIds);
        anchorNames.push(partAnchorNames);
        const heading = body.querySelector('h1, h2, h3, h4, h5, h6');
        headings.push(heading ? heading.textContent.replace(/\s+/g, ' ').trim() : '');
    }

    // The part that a link to an address leads to.
    const withoutFragment = address => {
        try {
            const url = new URL(address);
            url.hash = '';
            return url.href;
        } catch (e) {
            return null;
        }
    };
    const partOf = new Map();
    pages.forEach((page, index) => {
        for (const address of page.addresses) {
            const key = withoutFragment(address);
            if (key !== null && !partOf.has(key))
                partOf.set(key, index);
        }
    });
    const decoded = fragment => {
        try {
            return decodeURIComponent(fragment);
        } catch (e) {
            return fragment;
        }
    };
    // The id that a fragment of a part leads to after renaming, or null when it names nothing there.
    const target = (part, fragment) => {
        for (const name of [fragment, decoded(fragment)]) {
            if (name && (ids[part].has(name) || anchorNames[part].has(name)))
                return renames[part].get(name) ?? name;
        }
        return null;
    };

    const ID_LISTS = ['for', 'list', 'form', 'headers', 'popovertarget', 'itemref', 'aria-activedescendant',
                      'aria-controls', 'aria-describedby', 'aria-details', 'aria-errormessage', 'aria-flowto',
                      'aria-labelledby', 'aria-owns'];
    const renamedList = (value, partRenames) => value.replace(/[^\t\n\f\r ]+/g, name => partRenames.get(name) ?? name);
    const renamedFragment = (value, partRenames) => {
        if (!value.startsWith('#'))
            return value;
        const name = value.slice(1);
        const renamed = partRenames.get(name) ?? partRenames.get(decoded(name));
        return renamed === undefined ? value : '#' + renamed;
    };
    const renamedUrls = (value, partRenames) =>
        value.replace(/url\(\s*(['"]?)#([^'")\s]*)\1\s*\)/gi, (all, quote, name) => {
            const renamed = partRenames.get(name) ?? partRenames.get(decoded(name));
            return renamed === undefined ? all : 'url(' + quote + '#' + renamed + quote + ')';
        });

    // Second pass: each part's renames and links, in a fresh parse of it.
    const parts = pages.map((page, index) => {
        const partRenames = renames[index];
        if (partRenames.size === 0 && !request.linkPages)
            return '<a id="' + anchors[index] + '"></a>' + page.markup;
        const body = parse(page.markup);
        let changed = false;
        if (partRenames.size > 0) {
            for (const element of body.querySelectorAll('*')) {
                for (const attribute of Array.from(element.attributes)) {
                    const name = attribute.localName;
                    const value = attribute.value;
                    let result = value;
                    if (attribute.namespaceURI === null && name === 'id')
                        result = partRenames.get(value) ?? value;
                    else if (attribute.namespaceURI === null && name === 'name' && isNamed(element))
                        result = partRenames.get(value) ?? value;
                    else if (attribute.namespaceURI === null && name === 'style')
                        result = renamedUrls(value, partRenames);
                    else if (name === 'href' && (attribute.namespaceURI === null || attribute.namespaceURI === XLINK))
                        result = renamedFragment(value, partRenames);
                    else if (element.namespaceURI === SVG && attribute.namespaceURI === null)
                        result = renamedUrls(value, partRenames);
                    else if (element.namespaceURI === HTML && attribute.namespaceURI === null && name === 'usemap')
                        result = renamedFragment(value, partRenames);
                    else if (element.namespaceURI === HTML && attribute.namespaceURI === null && ID_LISTS.includes(name))
                        result = renamedList(value, partRenames);
                    if (result !== value) {
                        attribute.value = result;
                        changed = true;
                    }
                }
                if (element.localName === 'style') {
                    const css = renamedUrls(element.textContent, partRenames);
                    if (css !== element.textContent) {
                        element.textContent = css;
                        changed = true;
                    }
                }
            }
        }
        if (request.linkPages) {
            for (const link of body.querySelectorAll('a, area')) {
                if (link.namespaceURI !== HTML && link.namespaceURI !== SVG)
                    continue;
                const node = link.getAttributeNode('href') ?? link.getAttributeNodeNS(XLINK, 'href');
                if (!node || node.value.startsWith('#'))
                    continue;
                let url;
                try {
                    url = new URL(node.value);
                } catch (e) {
                    continue;
                }
                const fragment = url.hash.slice(1);
                url.hash = '';
                const part = partOf.get(url.href);
                if (part === undefined)
                    continue;
                node.value = '#' + (target(part, fragment) ?? anchors[part]);
                changed = true;
            }
        }
        return '<a id="' + anchors[index] + '"></a>' + (changed ? body.innerHTML : page.markup);
    });

    if (request.contents) {
        const nav = scratch.createElement('nav');
        nav.id = contentsId;
        nav.setAttribute('aria-label', 'Contents');
        const list = nav.appendChild(scratch.createElement('ol'));
        pages.forEach((page, index) => {
            const link = list.appendChild(scratch.createElement('li')).appendChild(scratch.createElement('a'));
            link.setAttribute('href', '#' + anchors[index]);
            link.textContent = page.title.trim() || headings[index] || page.addresses[0];
        });
        parts.unshift(nav.outerHTML);
    }
    return parts;
}
