<?php
class Q {
  const MIXED = "a'b";
}
?>
