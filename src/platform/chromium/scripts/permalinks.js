    // Part of the page's read (bodymarkup.js), for a book: permalink signs ("¶") are left out: without
    // the page's styles that hid them, they would stand in its text, and those of headings in a PDF's
    // outline. withoutPermalinks(tree) takes them out of a copied tree, and says whether there were any.
    const withoutPermalinks = tree => {
        const linkText = link => textOf(link) + [...link.querySelectorAll('img[alt]')].map(image => image.alt).join(' ');
        // A permalink sign: a link to the element it stands in (a heading, a definition, a caption: its
        // id, one of its ancestors', its own, or a name beside it) whose text is one sign ("¶", "#"),
        // or nothing.
        const isPermalink = link => {
            const text = linkText(link);
            if ([...text].length > 1 || /[\p{L}\p{N}]/u.test(text))
                return false;
            let name = link.getAttribute('href').slice(1);
            try {
                name = decodeURIComponent(name);
            } catch (e) {
            }
            for (let at = link; at; at = at.parentElement) {
                if (at.id === name)
                    return true;
            }
            return [...link.parentElement.querySelectorAll('[id], a[name]')].some(
                element => element !== link && (element.id === name || element.getAttribute('name') === name));
        };
        // One that names the place itself stays, as an empty anchor, for the links that lead there.
        let changed = false;
        for (const link of tree.querySelectorAll('a[href^="#"]')) {
            if (!isPermalink(link))
                continue;
            if (link.id || link.name) {
                link.removeAttribute('href');
                link.replaceChildren();
            } else {
                link.remove();
            }
            changed = true;
        }
        return changed;
    };
