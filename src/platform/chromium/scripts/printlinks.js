// Before a document is printed: every name of it (an id, the name of an <a>) becomes a named
// destination of the PDF, as the printer makes one only for the names that a link leads to: a
// hidden link to each is put in. A link to a name that the document does not hold would be left
// out of the PDF: an empty stand-in of that name is put at the document's end, for the name's own
// place in another document printed with this one to replace. Gives the names of the stand-ins.
function () {
    const body = document.body;
    if (!body)
        return [];
    const names = new Set();
    for (const element of document.querySelectorAll('[id]'))
        names.add(element.id);
    for (const anchor of document.querySelectorAll('a[name]'))
        names.add(anchor.getAttribute('name'));
    const wanted = new Set();
    for (const link of document.querySelectorAll('a[href^="#"], area[href^="#"]')) {
        let name = link.getAttribute('href').slice(1);
        try {
            name = decodeURIComponent(name);
        } catch (e) {
        }
        if (name)
            wanted.add(name);
    }
    const standIns = [...wanted].filter(name => !names.has(name));
    const links = document.createElement('div');
    links.hidden = true;
    for (const name of names) {
        const link = document.createElement('a');
        link.setAttribute('href', '#' + name);
        links.append(link);
    }
    const places = document.createElement('div');
    for (const name of standIns) {
        const place = document.createElement('span');
        place.id = name;
        places.append(place);
    }
    body.append(links, places);
    return standIns;
}
