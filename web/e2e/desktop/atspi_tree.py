"""Walking a program's accessibility tree (AT-SPI), for the readers beside this file."""


def children(node):
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield child


def walk(node, enters=lambda node: True):
    """The node and all below it, in order; a node `enters` refuses is given without what is below it."""
    yield node
    if not enters(node):
        return
    for child in children(node):
        yield from walk(child, enters)
